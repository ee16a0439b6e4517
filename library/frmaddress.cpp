#include "library/frmaddress.h"

#include "common/clicker.h"
#include "advsearch/advsearch_criteria.h"
#include "advsearch/advsearch_driver.h"
#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "library/tavolypostcode.h"
#include "library/webroad.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QComboBox>
#include <QTreeWidget>

namespace korval::library {

using advsearch::AdvSearch;
using advsearch::AdvSearchPanel;

// ---- the class's instance as the advanced search's source ----

bool AddressObjSource::GetFullAddressToListAdv(const QString &company, const QString &house, const QString &street,
                                               const QString &town, const QString &county,
                                               const QString &postcodearea)
{
    return o_.GetFullAddressToListAdv(company, house, street, town, county, postcodearea);
}

QString AddressObjSource::GetFullAddressLineForSelectionAdv(QString &id, QString &LineType)
{
    return o_.GetFullAddressLineForSelectionAdv(id, LineType);
}

bool AddressObjSource::GetFullAddressRecordByAddressID(const QString &AddressID)
{
    QString id = AddressID;
    return o_.GetFullAddressRecordByAddressID(id);
}

QString AddressObjSource::GetDataFromHTTPRequest(const QString &URL)
{
    return o_.GetDataFromHTTPRequest(URL);
}

QString AddressObjSource::GetBetweenTags(const QString &AttributeName, QString &html, const QString &ToEndChr,
                                         bool ConsumeHTMLBefore, const QString &DefaultValue)
{
    return o_.GetBetweenTags(AttributeName, html, ToEndChr, ConsumeHTMLBefore ? -1 : 0, DefaultValue);
}

QString AddressObjSource::ServerURL() const { return o_.ServerURL; }
int32_t AddressObjSource::RecordCount() const { return o_.RecordCount; }
QString AddressObjSource::General_LookupListVersion() const { return o_.General_LookupListVersion; }
QString AddressObjSource::General_Pop_Message() const { return o_.General_Pop_Message; }
QString AddressObjSource::General_errormessage() const { return o_.General_errormessage; }

namespace {

const QString FindText = QStringLiteral("&Find");
const QString StopText = QStringLiteral("STOP");
const QString CancelText = QStringLiteral("&Cancel");
const QString SelectText = QStringLiteral("&Select");
const QString EnterPostcodeHint = QStringLiteral("Please enter Postcode and press the [Find] Button");

// A label that reports a click.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString &text, QWidget *parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *) override { m_onClick(); }

private:
    std::function<void()> m_onClick;
};

template <typename W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

frmAddress::frmAddress(TavolyPostCode *addressObj, QWidget *parent)
    : QDialog(parent), AddressObj(addressObj), m_source(*addressObj)
{
    setObjectName(QStringLiteral("frmAddress"));
    // 5625 by 7275 twips at 15 twips a pixel.
    resize(375, 485);
    Label1 = Named(new QLabel(QStringLiteral("Postcode:"), this), "Label1");
    InpPostcode = Named(new QLineEdit(this), "InpPostcode");
    InpPostcode->setToolTip(
        QStringLiteral("Enter post code or words in address, and optionally enter house NO/Name 'ZZ98 7XY,8' for NO 8"));
    Command2 = Named(new QPushButton(FindText, this), "Command2");
    ADVSearchButton = Named(new QPushButton(QStringLiteral("&Advanced Find"), this), "ADVSearchButton");
    ADVSearchButton->hide();
    Label10 = Named(new ClickLabel(QStringLiteral("Help?"), this, [this] { Label10_Click(); }), "Label10");
    AddressList = Named(new QListWidget(this), "AddressList");
    // The advanced results lie over the list.
    AdvResultsTree = Named(new QTreeWidget(this), "AdvResultsTree");
    AdvResultsTree->setHeaderHidden(true);
    AdvResultsTree->hide();
    Label2 = Named(new QLabel(EnterPostcodeHint, this), "Label2");
    Command1 = Named(new QPushButton(CancelText, this), "Command1");
    DownloadNewList = Named(new QPushButton(QStringLiteral("Download Updated Lists"), this), "DownloadNewList");
    DownloadNewList->hide();
    Command3 = Named(new QPushButton(this), "Command3");
    Command4 = Named(new QPushButton(this), "Command4");
    Command3->hide();
    Command4->hide();
    for (int i = 0; i < 2; ++i) {
        picClicker[i] = new QWidget(this);
        picClicker[i]->setObjectName(QStringLiteral("picClicker%1").arg(i));
        picClicker[i]->setGeometry(4 + 12 * i, 4, 8, 8);
        picClicker[i]->hide();
    }
    for (QLabel *label : {Label1, Label10, Label2})
        label->setTextFormat(Qt::PlainText);
    // The hint under the list changes with the results; wrapped, it never widens the dialog.
    Label2->setWordWrap(true);

    // The postcode panel; the advanced panel takes its place while it is open.
    auto *top = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    top->addWidget(m_pages, 1);
    m_postcodePanel = new QWidget(m_pages);
    m_pages->addWidget(m_postcodePanel);
    auto *layout = new QGridLayout(m_postcodePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(InpPostcode),
                       static_cast<QWidget *>(Command2), static_cast<QWidget *>(ADVSearchButton),
                       static_cast<QWidget *>(Label10), static_cast<QWidget *>(AddressList),
                       static_cast<QWidget *>(AdvResultsTree), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(DownloadNewList), static_cast<QWidget *>(Command1)})
        w->setParent(m_postcodePanel);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(InpPostcode, 0, 1);
    layout->addWidget(Command2, 0, 2);
    layout->addWidget(ADVSearchButton, 1, 1, Qt::AlignRight);
    layout->addWidget(Label10, 1, 2);
    layout->addWidget(AddressList, 2, 0, 1, 3);
    layout->addWidget(AdvResultsTree, 2, 0, 1, 3);
    layout->addWidget(Label2, 3, 0, 1, 3);
    layout->addWidget(DownloadNewList, 4, 0, 1, 2);
    layout->addWidget(Command1, 4, 2);

    Frame1 = Named(new AdvSearchPanel(m_pages), "Frame1");
    m_pages->addWidget(Frame1);
    m_pages->setCurrentWidget(m_postcodePanel);
    Frame1->hide();
    Frame1->installEventFilter(this);
    AdvResultsTree->installEventFilter(this);
    for (int i = 0; i < 3; ++i)
        Lines[i] = Frame1->Lines[i];
    InpTownComb = Frame1->InpTownComb;
    InpCountiesComb = Frame1->InpCountiesComb;
    InpPostcodeComb = Frame1->InpPostcodeComb;
    CriteriaLabel = Frame1->CriteriaLabel;
    Command5 = Frame1->Command10;
    ADVSearchFindButton = Frame1->ADVSearchFindButton;
    ADVSearchLoadNewLists = Frame1->ADVSearchLoadNewLists;
    Command11 = Frame1->Command11;
    Named(Lines[0], "Lines0");
    Named(Lines[1], "Lines1");
    Named(Lines[2], "Lines2");
    Named(InpTownComb, "InpTownComb");
    Named(InpCountiesComb, "InpCountiesComb");
    Named(InpPostcodeComb, "InpPostcodeComb");
    Named(Command5, "Command5");
    Named(ADVSearchFindButton, "ADVSearchFindButton");
    Named(ADVSearchLoadNewLists, "ADVSearchLoadNewLists");
    Named(Command11, "Command11");
    Frame1->Label14->installEventFilter(this);
    LoadCombos.setInterval(250);
    ClearError.setInterval(6000);

    // Enter and Escape are this dialog's own (Command3 and Command4), never a button's.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    Timer1.setSingleShot(true);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &frmAddress::Timer1_Timer);
    connect(Command2, &QPushButton::clicked, this, &frmAddress::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmAddress::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &frmAddress::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmAddress::Command4_Click);
    connect(ADVSearchButton, &QPushButton::clicked, this, &frmAddress::AdvSearchShow);
    connect(Command5, &QPushButton::clicked, this, &frmAddress::Command5_Click);
    connect(Command11, &QPushButton::clicked, this, &frmAddress::Command11_Click);
    connect(AddressList, &QListWidget::itemDoubleClicked, this, [this] { selectaddress(); });
    connect(InpPostcode, &QLineEdit::textChanged, this, [this] { Command1->setText(CancelText); });

    // Form_Load: the driver, bound to the dialog's controls; the folder comes with SetPath.
    m_driver = new AdvSearch(this);
    m_driver->FormLoad(path, this, &m_source, Frame1->Controls(AdvResultsTree, &ClearError, &LoadCombos, Label2), &ret);
    m_driver->ConnectControlEvents();
    connect(ADVSearchFindButton, &QPushButton::clicked, this, [this] { m_driver->Find(DisplayErrors); });
    connect(AdvResultsTree, &QTreeWidget::itemDoubleClicked, this, [this] { m_driver->SelectFromTree(DisplayErrors); });
    connect(ADVSearchLoadNewLists, &QPushButton::clicked, this, [this] { m_driver->LoadUpdatedList(); });
    connect(DownloadNewList, &QPushButton::clicked, this, [this] { m_driver->LoadUpdatedList(); });
}

frmAddress::~frmAddress()
{
    FormUnload();
    SetBusyPointer(false);
}

void frmAddress::FormUnload()
{
    // A request still waiting gives up.
    if (TransferRunning())
        InternetAccessForm()->STOP_Internet_Download_Flg = true;
}

void frmAddress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetWindowTopMost(this);
}

bool frmAddress::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Frame1 || watched == AdvResultsTree) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The open panel takes the place of the postcode panel, the result tree that of the list.
        m_pages->setCurrentWidget(Frame1->isHidden() ? m_postcodePanel : static_cast<QWidget *>(Frame1));
        AddressList->setVisible(AdvResultsTree->isHidden());
    }
    if (watched == Frame1->Label14 && event->type() == QEvent::MouseButtonRelease)
        Label10_Click();
    return QDialog::eventFilter(watched, event);
}

void frmAddress::SetBusyPointer(bool busy)
{
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmAddress::SetPath(const QString &folder)
{
    m_driver->SetPath(folder);
}

void frmAddress::AdvSearchShow()
{
    Frame1->show();
    Command1->hide();
    Lines[0]->setFocus();
    AdvResultsTree->hide();
    m_driver->loadcombodata();
}

void frmAddress::Command11_Click()
{
    Frame1->hide();
    Command1->show();
    InpPostcode->setFocus();
}

void frmAddress::Command5_Click()
{
    for (QLineEdit *line : Lines)
        line->clear();
    for (QComboBox *combo : {InpTownComb, InpCountiesComb, InpPostcodeComb}) {
        combo->setCurrentIndex(-1);
        combo->clearEditText();
    }
    Lines[0]->setFocus();
}

void frmAddress::Timer1_Timer()
{
    Timer1.stop();
    ClickPictureBox(picClicker[0], true);
    ClickPictureBox(picClicker[1], false);
    InpPostcode->setFocus();
    if (PostcodePrimer == QLatin1String("ADV")) {
        InpPostcode->clear();
        AdvSearchShow();
    } else if (!PostcodePrimer.isEmpty()) {
        InpPostcode->setText(PostcodePrimer);
        Command2_Click();
    }
}

void frmAddress::Command2_Click()
{
    AdvResultsTree->hide();
    if (Command2->text() == StopText) {
        StopAction();
        return;
    }
    const QString caption = windowTitle();
    QString shown = caption;
    setWindowTitle(QStringLiteral("Web Address Server is Searching for Address..."));
    AddressList->clear();
    SetBusyPointer(true);
    Command2->setText(StopText);
    QString text = InpPostcode->text();
    if (AddressObj->GetFullAddressToList(text)) {
        if (!path.isEmpty())
            m_driver->CheckForAddressUpdates(AddressObj->General_LookupListVersion, DownloadNewList);
        for (QString line = AddressObj->GetFullAddressLineForSelection(); !line.isEmpty();
             line = AddressObj->GetFullAddressLineForSelection())
            AddressList->addItem(line);
        SetBusyPointer(false);
        Label2->setText(QStringLiteral("Please double click on address to select"));
    } else {
        SetBusyPointer(false);
        // A search the user ended by closing the dialog (Escape, the close box) is no failure
        // to report: the dialog is gone and the caller gets False.
        if (DisplayErrors && isVisible())
            TopMsgBox(AddressObj->General_errormessage, vbCritical, DialogBoxTitle);
    }
    if (AddressList->count() > 0) {
        Command1->setText(SelectText);
        AddressList->setCurrentRow(0);
        AddressList->setFocus();
    } else {
        shown += QStringLiteral(" - Found nothing!");
        Command1->setText(CancelText);
    }
    setWindowTitle(shown);
    Command2->setText(FindText);
}

void frmAddress::StopAction()
{
    InternetAccessForm()->STOP_Internet_Download_Flg = true;
    SetBusyPointer(false);
    setWindowTitle(QStringLiteral("Stopped... Problems with internet connection"));
    TopMsgBox(QStringLiteral("You have stopped the lookup process!\r\n\r\n"
                             "If the lookup program had been taking a long time to search it may be your are having "
                             "problems accessing the internet, or you personall firewall is stopping communication.\r\n\r\n"
                             "Make sure you have access to internet and no firewalls are stopping communication\r\n\r\n"),
              vbInformation, QStringLiteral("Tavoly Postcode Lookup COM Object"));
}

void frmAddress::selectaddress()
{
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Getting Address Record from Server..."));
    SetBusyPointer(true);
    if (AddressObj->GetFullAddressRecord(AddressList->currentRow())) {
        ret = true;
    } else if (DisplayErrors) {
        SetBusyPointer(false);
        TopMsgBox(AddressObj->General_errormessage, vbCritical, DialogBoxTitle);
    }
    SetBusyPointer(false);
    setWindowTitle(caption);
    hide();
}

void frmAddress::Command1_Click()
{
    if (Command1->text() == SelectText && AddressList->currentRow() >= 0)
        selectaddress();
    else
        hide();
}

void frmAddress::Command3_Click()
{
    if (AdvResultsTree->isVisible())
        return;
    if (Frame1->isVisible()) {
        if (ADVSearchFindButton->isEnabled())
            ADVSearchFindButton->click();
        return;
    }
    if (Command1->text() == SelectText)
        selectaddress();
    else if (!InpPostcode->text().isEmpty())
        Command2_Click();
}

void frmAddress::Command4_Click()
{
    if (AdvResultsTree->isVisible())
        return;
    if (Frame1->isVisible()) {
        Command11_Click();
        return;
    }
    // The dialog is unloaded: a waiting search gives up, as with the close box.
    FormUnload();
    ret = false;
    hide();
}

void frmAddress::Label10_Click()
{
    if (TopMsgBox(QStringLiteral("Are you sure you want help?"), vbYesNo | vbQuestion, QStringLiteral("Help on Advanced Search"))
        != vbYes)
        return;
    GotoHelp = true;
    setWindowTitle(QStringLiteral("Opening Help, Please wait...."));
    QCoreApplication::processEvents();
    hide();
}

void frmAddress::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Command3->click();
        return;
    case Qt::Key_Escape:
        Command4->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void frmAddress::closeEvent(QCloseEvent *event)
{
    FormUnload();
    ret = false;
    QDialog::closeEvent(event);
}

namespace {

// One display of the dialog, modal on the caller's thread: the dialog is made, given what the
// opening method hands it, shown, and released before the result is returned.
struct DialogOutcome {
    bool ret = false;
    bool GotoHelp = false;
};

DialogOutcome RunDialog(TavolyPostCode *object, const QString &primer, const QString &caption, bool displayErrors,
                        bool advanced, const QString &path)
{
    frmAddress dialog(object);
    dialog.setWindowTitle(caption);
    dialog.PostcodePrimer = primer;
    dialog.DisplayErrors = displayErrors;
    dialog.AboutToDisplay();
    dialog.path = path;
    dialog.ADVSearchButton->setVisible(advanced);
    if (advanced)
        dialog.SetPath(path);
    dialog.exec();
    return {dialog.ret, dialog.GotoHelp};
}

const QString DialogName = QStringLiteral("The find-an-address dialog");

} // namespace

bool TavolyPostCode::SearchForFullAddressWithDialogue(const QString &PostcodePrima, const QString &Caption, bool, bool,
                                                      bool DisplayErrors, QString *failure)
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    if (IsLocal() && !CheckDataFile(DisplayErrors, FullDataFile))
        return false;
    if (!EnsureWidgetApplication(DialogName, failure))
        return false;
    return RunDialog(this, PostcodePrima, Caption, DisplayErrors, false, QString()).ret;
}

bool TavolyPostCode::SearchForFullAddressWithDialogueAdv(const QString &PostcodePrima, const QString &Caption,
                                                         const QString &path, bool, bool, bool DisplayErrors,
                                                         QString *failure)
{
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    if (IsLocal()) {
        TopMsgBox(QStringLiteral("The Advanced search is not available in Local Mode"), vbCritical, DialogBoxTitle);
        return false;
    }
    if (!EnsureWidgetApplication(DialogName, failure))
        return false;
    const DialogOutcome outcome = RunDialog(this, PostcodePrima, Caption, DisplayErrors, true, path);
    if (outcome.GotoHelp)
        DisplayWebPage(HelpSiteURL() + QStringLiteral("/Software/AdvancedSearch.htm"));
    return outcome.ret;
}

} // namespace korval::library
