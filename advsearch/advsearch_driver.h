// The advanced search: finds addresses by words of the organisation, the building and the
// street within one town, county or postcode area. One AdvSearch object drives a panel of
// controls that its host window owns (the main window, or the library's find-an-address
// dialog) and talks to its lookup object through AdvSearchSource. It keeps the three
// lookup-list files of the data folder, fills the place lists from them, checks the criteria,
// runs the search into a result tree and hands a picked line to the lookup object.
#pragma once

#include "advsearch/advsearch_source.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korval::advsearch {

// The lookup-list files of the data folder.
inline const QString LookupListFileName = QStringLiteral("lookup.xml");
inline const QString LookupVersionFileName = QStringLiteral("lookupVersion.xml");
inline const QString LookupUpdateFileName = QStringLiteral("lookupUpdate.xml");

// The largest lookup list the search stores and reads back.
inline constexpr qint64 MaximumLookupListBytes = 8 * 1024 * 1024;
// The longest list version it accepts from the service.
inline constexpr int MaximumLookupListVersionLength = 100;

// The one-line form of "lookupVersion.xml" and "lookupUpdate.xml".
QString LookupVersionText(const QString &version);

// The controls of the host's panel. Every pointer must be set; the host keeps them alive for
// the life of the AdvSearch object.
struct AdvSearchControls {
    QLineEdit *Line1Cont = nullptr;   // organisation
    QLineEdit *Line2Cont = nullptr;   // building name or number
    QLineEdit *Line3Cont = nullptr;   // street
    QComboBox *TownComo = nullptr;    // town (editable)
    QComboBox *CountryComo = nullptr; // county (editable)
    QComboBox *PostCodeComo = nullptr;// postcode area (editable)
    QLabel *CriteriaLabel2 = nullptr; // criteria summary
    QLabel *RightTopSectionWarning2 = nullptr;
    QLabel *RightBottomSectionWarning2 = nullptr;
    QLabel *TopWarning2 = nullptr;    // transient warnings
    QLabel *BottomWarning2 = nullptr;
    QAbstractButton *ADVSearchLoadNewLists2 = nullptr;  // "Download Updated Lists"
    QAbstractButton *ADVSearchFindButton2 = nullptr;    // Find
    QTimer *ClearError2 = nullptr;    // 6000 ms, off at start
    QTimer *LoadCombos2 = nullptr;    // 250 ms, off at start
    QTreeWidget *AdvResultsTree2 = nullptr;
    QWidget *Frame1 = nullptr;        // the criteria panel
    QLabel *LableUnderResultsList2 = nullptr;
    // Node images: [0] a group heading, [1] an address line (AdvSearchNodeImages by default).
    QList<QIcon> ImageListForTree2;
};

// The two node images of the result tree.
QList<QIcon> AdvSearchNodeImages();

class AdvSearch : public QObject {
    Q_OBJECT
public:
    explicit AdvSearch(QObject *parent = nullptr);
    ~AdvSearch() override;

    // True when the host is the main program's window; False in the library's dialog.
    bool ParentFormIsDesktop = false;

    // Binds the host window, its lookup object and its controls, and puts the three file paths
    // under `path`. `FormRet` (may be null) is the host's result field, set True after a
    // successful pick. The warning and summary labels are switched to plain text.
    void FormLoad(const QString &path, QWidget *Form, AdvSearchSource *AddObj,
                  const AdvSearchControls &controls, bool *FormRet = nullptr);
    // Forwards the panel's control events to the handlers below: both timers, a choice from a
    // place list (Inp_Click), a character typed in a place box (the box's type-ahead, then
    // Inp_KeyPress), a key released in a text box (Inp_Keyup), a place box about to lose the
    // focus (Inp_Validate, the focus kept when refused) and the focus leaving any of the six
    // (Inp_LostFocus). The host calls it once after FormLoad unless it forwards them itself.
    void ConnectControlEvents();
    void SetPath(const QString &path);
    void FormDispose() {}

    // ---- search and pick ----
    void Find(bool DisplayErrors);
    void SelectFromTree(bool DisplayErrors);

    // ---- lookup lists ----
    bool UpdateList(bool Silent);
    void LoadUpdatedList();
    QString GetLookupListVersion();
    // `DownloadButton`: any widget or menu item; its "visible" property is set.
    void CheckForAddressUpdates(const QString &LookupListVersion, QObject *DownloadButton);

    // ---- transient warnings ----
    void ShowTopWarning(const QString &Text);
    void ShowBottomWarning(const QString &Text);
    void ClearErrorTimer_Tick();

    // ---- criteria entry (indexes 1-3 the text boxes, 4-6 town, county, postcode area) ----
    void loadcombodata();
    void LoadTimer_Tick();
    void Inp_Click(int Index);
    void Inp_KeyPress(int Index);
    void Inp_LostFocus(int Index);
    void Inp_Keyup();
    void Inp_Validate(int Index, bool &Cancel);
    void OneLostFocus();
    static void buildSummary(const QString &InputSoFar, const QString &FieldName, QString &Summary,
                             const QString &Seperator);

    // The file paths in use.
    const QString &LookupListPath() const { return listPath_; }
    const QString &LookupVersionPath() const { return versionPath_; }
    const QString &LookupUpdatePath() const { return updatePath_; }
    // The place lists as cut from "lookup.xml".
    const QString &TownList() const { return townList_; }
    const QString &CountyList() const { return countyList_; }
    const QString &PostcodeAreaList() const { return postcodeList_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class ListDownload { Updated, NotUpdated, WriteFailed };
    ListDownload DownloadList();
    void KillUpdateFlag();
    static void loadCombo(const QString &Data, QComboBox *Combo);
    static void EmptyCombo(QComboBox *Combo);
    QComboBox *PlaceCombo(int Index) const;
    QLineEdit *TextBox(int Index) const;
    const QString &PlaceList(int Index) const;
    int ControlIndex(QObject *control) const;
    void Watch(QObject *control, int index);
    void SetBusyPointer(bool busy);
    bool AddResultNodes();
    void ShowListWriteError();

    QWidget *form_ = nullptr;
    AdvSearchSource *addObj_ = nullptr;
    AdvSearchControls c_;
    bool *formRet_ = nullptr;

    QString listPath_;
    QString versionPath_;
    QString updatePath_;
    bool busy_ = false;
    bool listChecked_ = false;
    bool downloading_ = false;
    bool busyPointer_ = false;

    QString townList_;
    QString countyList_;
    QString postcodeList_;
    int loadTicks_ = 0;

    // The result tree's nodes by key: "k" + group number for a heading, the record id for a line.
    QHash<QString, QTreeWidgetItem *> nodes_;
    // The watched boxes, their edit lines and lists by box index. Only the pointers are
    // compared, so events of a box that is being destroyed are passed over safely.
    QHash<QObject *, int> watched_;
};

} // namespace korval::advsearch
