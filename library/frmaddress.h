// The find-an-address dialog of the library: the caller hands the whole search to it; the
// user types a postcode (or address words, optionally ", house"), picks a line and the full
// record lands in the class's result properties. The advanced variant also offers the
// advanced-search panel (organisation, building and street words within a town, county or
// postcode area), driven by the advanced search with the class's instance as its source.
#pragma once

#include "advsearch/advsearch_source.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QComboBox;
class QTreeWidget;

namespace korval::advsearch {
class AdvSearch;
class AdvSearchPanel;
} // namespace korval::advsearch

namespace korval::library {

class TavolyPostCode;

// The title of the dialog's own boxes.
inline const QString DialogBoxTitle = QStringLiteral("Tavoly Postcode Lookup");

// The class's instance as the lookup source of the advanced search.
class AddressObjSource : public advsearch::AdvSearchSource {
public:
    explicit AddressObjSource(TavolyPostCode &object) : o_(object) {}

    bool GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                 const QString &town, const QString &county, const QString &postcodearea) override;
    QString GetFullAddressLineForSelectionAdv(QString &id, QString &LineType) override;
    bool GetFullAddressRecordByAddressID(const QString &AddressID) override;
    QString GetDataFromHTTPRequest(const QString &URL) override;
    QString GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                           bool ConsumeHTMLBefore, const QString &DefaultValue) override;
    QString ServerURL() const override;
    int32_t RecordCount() const override;
    QString General_LookupListVersion() const override;
    QString General_Pop_Message() const override;
    QString General_errormessage() const override;

private:
    TavolyPostCode &o_;
};

class frmAddress : public QDialog {
    Q_OBJECT
public:
    explicit frmAddress(TavolyPostCode *AddressObj, QWidget *parent = nullptr);
    ~frmAddress() override;

    // Public fields the opening method sets.
    QString PostcodePrimer;
    TavolyPostCode *AddressObj;
    bool DisplayErrors = false;
    QString path;
    bool ret = false;
    bool GotoHelp = false;

    // Switches the one-shot start-up step on (it runs as soon as the modal display starts).
    void AboutToDisplay() { Timer1.start(); }
    // Hands the folder of the advanced-search list files to the driver.
    void SetPath(const QString &folder);
    // Opens the advanced panel over the postcode panel.
    void AdvSearchShow();
    // Fetches the record of the selected line and closes the dialog.
    void selectaddress();

    // Controls, by their names.
    QLabel *Label1;
    QLineEdit *InpPostcode;
    QPushButton *Command2;
    QPushButton *ADVSearchButton;
    QLabel *Label10;
    QListWidget *AddressList;
    QLabel *Label2;
    QPushButton *Command1;
    QPushButton *DownloadNewList;
    QPushButton *Command3;  // what Enter does
    QPushButton *Command4;  // what Escape does
    QWidget *picClicker[2];
    QTimer Timer1;
    // The advanced panel and its controls.
    advsearch::AdvSearchPanel *Frame1;
    QLineEdit *Lines[3];
    QComboBox *InpTownComb;
    QComboBox *InpCountiesComb;
    QComboBox *InpPostcodeComb;
    QLabel *CriteriaLabel;
    QPushButton *Command5;  // "Clear"
    QPushButton *ADVSearchFindButton;
    QPushButton *ADVSearchLoadNewLists;
    QPushButton *Command11;  // closes the panel
    QTreeWidget *AdvResultsTree;
    QTimer LoadCombos;
    QTimer ClearError;

    // The handlers, as the controls' events call them.
    void Command2_Click();
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command11_Click();
    void Label10_Click();
    void Timer1_Timer();

    advsearch::AdvSearch *Driver() const { return m_driver; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StopAction();
    void SetBusyPointer(bool busy);
    // What closing the dialog does: a waiting request gives up.
    void FormUnload();
    bool m_busyPointer = false;
    AddressObjSource m_source;
    advsearch::AdvSearch *m_driver = nullptr;
    QStackedWidget *m_pages = nullptr;  // the postcode panel, or the advanced panel
    QWidget *m_postcodePanel = nullptr;       // the postcode row, the list and the buttons
};

} // namespace korval::library
