// The lookup window: its controls, load and close, the timers, the tips and the call-up.
#include "lookupwindow/frmmain.h"

#include "common/bespoke.h"
#include "common/files.h"
#include "common/mailslot.h"
#include "delivery/frmeditsettings.h"
#include "delivery/hotkey.h"
#include "lookupwindow/advsearch_online.h"
#include "platform/ipc/conversation.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/windows.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/lookuplogic.h"
#include "lookupwindow/programidentity.h"
#include "lookupwindow/programsettings.h"
#include "lookupwindow/startup.h"
#include "lookupwindow/startupnotices.h"
#include "lookupwindow/wiring.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korval::lookupwindow {

namespace {

QTimer *MakeTimer(QObject *parent, int intervalMs)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    return timer;
}

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A line edit with room for `characters` average characters of its font, besides its frame
// and margins.
void SetBoxWidth(QLineEdit *box, int characters)
{
    const QFontMetrics fm = box->fontMetrics();
    const int frame = box->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    box->setMinimumWidth(characters * fm.averageCharWidth() + std::max(frame, 0));
}

// A record box has room for a typical address line: 30 average characters of its font. It
// shows the start of every value put into it (a long value would otherwise show its end);
// what the user types keeps the caret where it is.
void SetRecordBox(QLineEdit *box)
{
    SetBoxWidth(box, 30);
    QObject::connect(box, &QLineEdit::textChanged, box, [box] {
        if (!box->isModified())
            box->setCursorPosition(0);
    });
}

void SetForeColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

ProgramIdentityClass &frmMain::Wording()
{
    static ProgramIdentityClass fallback;
    return ProgramIdentity ? *ProgramIdentity : fallback;
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    BuildControls();
    BuildMenus();
    Form_Load();
}

frmMain::~frmMain()
{
    delete EditSettings.data();
    if (MainWindow == this)
        MainWindow = nullptr;
}

void frmMain::BuildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *top = new QVBoxLayout(central);

    // The find row, the list and the address boxes; the advanced-search panel takes their
    // place while it is open. The window is sized for both, so that it keeps its size.
    pages_ = new QStackedWidget(central);
    top->addWidget(pages_, 1);
    mainArea_ = new QWidget(pages_);
    mainArea_->setObjectName(QStringLiteral("mainArea"));
    auto *mainLayout = new QVBoxLayout(mainArea_);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(mainArea_);
    Frame2 = new AdvSearchPanel(pages_);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    pages_->addWidget(Frame2);
    pages_->setCurrentWidget(mainArea_);
    Frame2->hide();
    central = mainArea_;

    // Find row.
    auto *findRow = new QHBoxLayout;
    Label1_0 = PlainLabel(QStringLiteral("Enter postcode"), central);
    txtFind = new QLineEdit(central);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    Command6 = new QPushButton(QStringLiteral("Find"), central);
    Command6->setObjectName(QStringLiteral("Command6"));
    Command6->setDefault(true);
    Command9 = new QPushButton(QStringLiteral("Advanced Search"), central);
    Command9->setObjectName(QStringLiteral("Command9"));
    findRow->addWidget(Label1_0);
    findRow->addWidget(txtFind, 1);
    findRow->addWidget(Command6);
    findRow->addWidget(Command9);
    mainLayout->addLayout(findRow);

    auto *middle = new QHBoxLayout;
    auto *listArea = new QWidget(central);
    auto *listColumn = new QVBoxLayout(listArea);
    listColumn->setContentsMargins(0, 0, 0, 0);
    lstItems = new QListWidget(central);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    listColumn->addWidget(lstItems, 1);

    // Street panel, in the place of the list: the labels on the left, the building and street
    // boxes with room for a name of 20 average characters, the house number box for 6, the
    // address text wide enough for its words.
    Frame3 = new QGroupBox(QStringLiteral("Thoroughfare Address"), central);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *street = new QGridLayout(Frame3);
    Label1_7 = PlainLabel(QStringLiteral("Please enter Building Name:"), Frame3);
    Text1_4 = new QLineEdit(Frame3);
    Text1_4->setObjectName(QStringLiteral("Text1_4"));
    Label1_9 = PlainLabel(QStringLiteral("Please enter Number:"), Frame3);
    Text1_7 = new QLineEdit(Frame3);
    Text1_7->setObjectName(QStringLiteral("Text1_7"));
    Text1_8 = new QLineEdit(Frame3);
    Text1_8->setObjectName(QStringLiteral("Text1_8"));
    SetBoxWidth(Text1_4, 20);
    SetBoxWidth(Text1_7, 6);
    Text1_7->setMaximumWidth(Text1_7->minimumWidth());
    SetBoxWidth(Text1_8, 20);
    Label1_8 = PlainLabel(QStringLiteral("Address:"), Frame3);
    Text1_6 = new QPlainTextEdit(Frame3);
    Text1_6->setObjectName(QStringLiteral("Text1_6"));
    // Tab moves on to the address boxes and the buttons; the address takes no typed tabs.
    Text1_6->setTabChangesFocus(true);
    Text1_6->setWordWrapMode(QTextOption::WordWrap);
    // Room for the five lines of a typical address.
    Text1_6->setMinimumHeight(5 * Text1_6->fontMetrics().lineSpacing() +
                              2 * int(Text1_6->document()->documentMargin()) + 2 * Text1_6->frameWidth());
    Label1_10 = PlainLabel(QStringLiteral("Please enter the company name, if applicable, and add "
                                          "the number within the street."), Frame3);
    Label1_11 = PlainLabel(QStringLiteral("Use the enter key to move through the fields, pressing "
                                          "enter while in the \"House Number\" field will paste the "
                                          "address into the current application"), Frame3);
    Label1_10->setWordWrap(true);
    Label1_11->setWordWrap(true);
    street->addWidget(Label1_7, 0, 0);
    street->addWidget(Text1_4, 0, 1, 1, 2);
    street->addWidget(Label1_9, 1, 0);
    street->addWidget(Text1_7, 1, 1);
    street->addWidget(Text1_8, 1, 2);
    street->addWidget(Label1_8, 2, 0, Qt::AlignTop);
    street->addWidget(Text1_6, 2, 1, 1, 2);
    street->addWidget(Label1_10, 3, 0, 1, 3);
    street->addWidget(Label1_11, 4, 0, 1, 3);
    street->setColumnStretch(2, 1);
    street->setRowStretch(2, 1);
    setTabOrder(Text1_4, Text1_7);
    setTabOrder(Text1_7, Text1_8);
    setTabOrder(Text1_8, Text1_6);
    Frame3->hide();
    listColumn->addWidget(Frame3, 1);

    // Advanced search: the result tree in the place of the list.
    AdvResultsTree = new QTreeWidget(central);
    AdvResultsTree->setObjectName(QStringLiteral("AdvResultsTree"));
    AdvResultsTree->setHeaderHidden(true);
    AdvResultsTree->hide();
    listColumn->addWidget(AdvResultsTree, 1);

    Label7 = PlainLabel(QString(), central);
    Label8 = PlainLabel(QString(), central);
    Label7->setWordWrap(true);
    Label8->setWordWrap(true);
    Label8->hide();

    // The list, the street panel and the result tree take turns in one place, sized for the
    // largest, so that the window keeps its size whichever shows.
    listArea->setMinimumSize(Frame3->minimumSizeHint());
    middle->addWidget(listArea, 3);

    // Address boxes.
    auto *boxes = new QGridLayout;
    auto addBox = [&](QLineEdit *&box, const char *name, const char *caption, int row) {
        box = new QLineEdit(central);
        box->setObjectName(QLatin1String(name));
        SetRecordBox(box);
        boxes->addWidget(PlainLabel(QLatin1String(caption), central), row, 0);
        boxes->addWidget(box, row, 1);
    };
    addBox(txtCompany, "txtCompany", "Company", 0);
    addBox(txtLine1, "txtLine1", "Line 1", 1);
    addBox(txtLine2, "txtLine2", "Line 2", 2);
    addBox(txtLine3, "txtLine3", "Line 3", 3);
    addBox(txtTown, "txtTown", "Town", 4);
    addBox(txtCounty, "txtCounty", "County", 5);
    addBox(txtPostcode, "txtPostcode", "Postcode", 6);
    addBox(txtCountry, "txtCountry", "Country", 7);
    Label10 = PlainLabel(QStringLiteral("Demo Data"), central);
    Label10->setStyleSheet(QStringLiteral("color: red;"));
    Label10->hide();
    Label9 = PlainLabel(QString(), central);
    // Its larger font must not widen the boxes' column (the window would change its width).
    Label9->setWordWrap(true);
    Label9->hide();
    Label15 = PlainLabel(QStringLiteral("Local Data"), central);
    Label15->hide();
    boxes->addWidget(Label10, 8, 0, 1, 2);
    boxes->addWidget(Label9, 9, 0, 1, 2);
    boxes->addWidget(Label15, 10, 0, 1, 2);
    boxes->setRowStretch(11, 1);
    middle->addLayout(boxes);
    mainLayout->addLayout(middle, 1);
    mainLayout->addWidget(Label7);
    mainLayout->addWidget(Label8);
    central = centralWidget();

    // Paste and other buttons.
    auto *buttons = new QHBoxLayout;
    auto addButton = [&](QPushButton *&button, const char *name, const QString &caption) {
        button = new QPushButton(caption, central);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        buttons->addWidget(button);
    };
    addButton(Command1, "Command1", QStringLiteral("Paste"));
    addButton(Command5, "Command5", QStringLiteral("Paste"));
    addButton(Command3, "Command3", QStringLiteral("Paste"));
    addButton(Command7, "Command7", QStringLiteral("Defs"));
    addButton(Command2, "Command2", QStringLiteral("Cancel"));
    Command5->hide();
    Command3->hide();
    Command7->hide();
    // The two picture boxes of the synthetic click sit in the window's top margin, outside
    // every layout: showing one for the click moves no control under the pointer.
    picClicker0 = new QWidget(central);
    picClicker1 = new QWidget(central);
    picClicker0->setGeometry(1, 1, 8, 8);
    picClicker1->setGeometry(11, 1, 8, 8);
    for (QWidget *box : {picClicker0, picClicker1})
        box->hide();
    top->addLayout(buttons);

    Frame1 = new QGroupBox(central);
    auto *tipsRow = new QHBoxLayout(Frame1);
    Tips = PlainLabel(QString(), Frame1);
    Tips->setCursor(Qt::PointingHandCursor);
    // Room for the longest tip in two lines, so that the window neither widens nor jumps.
    Tips->setWordWrap(true);
    Tips->setMinimumHeight(2 * Tips->fontMetrics().lineSpacing());
    tipsRow->addWidget(Tips);
    top->addWidget(Frame1);

    Link = new QLineEdit(central);
    Link->hide();

    ADVSearchFindButton = Frame2->ADVSearchFindButton;
    ClearError = MakeTimer(this, 6000);
    LoadCombos = MakeTimer(this, 250);

    Timer1 = MakeTimer(this, 100);
    Timer2 = MakeTimer(this, 200);
    Timer3 = MakeTimer(this, 100);
    Timer4 = MakeTimer(this, 4000);
    Timer5 = MakeTimer(this, 100);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(Timer2, &QTimer::timeout, this, &frmMain::ScanForCommand);
    connect(Timer3, &QTimer::timeout, this, &frmMain::Timer3_Timer);
    connect(Timer4, &QTimer::timeout, this, &frmMain::Timer4_Timer);
    connect(Timer5, &QTimer::timeout, this, &frmMain::Timer5_Timer);

    // Escape is the Cancel button, as on every pop-up of the desktop (an open drop-down list
    // takes its own Escape first).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (Command2->isVisible() && Command2->isEnabled())
            Command2->click();
    });
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command5, &QPushButton::clicked, this, &frmMain::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frmMain::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frmMain::Command7_Click);
    connect(Command9, &QPushButton::clicked, this, &frmMain::Command9_Click);
    connect(ADVSearchFindButton, &QPushButton::clicked, this, &frmMain::ADVSearchFindButton_Click);
    connect(Frame2->Command10, &QPushButton::clicked, this, &frmMain::Command10_Click);
    connect(Frame2->Command11, &QPushButton::clicked, this, &frmMain::Command11_Click);
    connect(Frame2->ADVSearchLoadNewLists, &QPushButton::clicked, this, &frmMain::ADVSearchLoadNewLists_Click);
    connect(AdvResultsTree, &QTreeWidget::itemDoubleClicked, this, &frmMain::AdvResultsTree_DblClick);
    connect(lstItems, &QListWidget::itemDoubleClicked, this, &frmMain::lstItems_DblClick);
    for (QObject *watched : {static_cast<QObject *>(txtFind), static_cast<QObject *>(lstItems),
                             static_cast<QObject *>(Text1_4), static_cast<QObject *>(Text1_7),
                             static_cast<QObject *>(Tips), static_cast<QObject *>(Label7),
                             static_cast<QObject *>(Label8), static_cast<QObject *>(Label9),
                             static_cast<QObject *>(Label15), static_cast<QObject *>(Frame2->Label14),
                             static_cast<QObject *>(Frame2->Lines[0]), static_cast<QObject *>(Frame2->Lines[1]),
                             static_cast<QObject *>(Frame2->Lines[2]), static_cast<QObject *>(Frame2),
                             static_cast<QObject *>(AdvResultsTree)})
        watched->installEventFilter(this);
}

void frmMain::Form_Load()
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ShowCount = 0;
    mnuUpgrade->setVisible(false);
    // 7604 by 6870 twips, or wider where the boxes need it; kept between call-ups.
    resize(QSize(7604 / 15, 6870 / 15).expandedTo(minimumSizeHint()));
    QPalette palette = picClicker1->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    picClicker1->setAutoFillBackground(true);
    picClicker1->setPalette(palette);
    txtFind->setToolTip(QStringLiteral("Enter post code or words in address, and optionally enter "
                                       "house NO/Name 'ZZ98 7XY,8' for NO 8"));
    Command6->setToolTip(QStringLiteral("Search for PostCode"));
    lstItems->setToolTip(QStringLiteral("Double click to select address"));
    TipTexts = QStringList(21, QString());
    CreateAdvancedSearch();
    Timer2->start();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Frame2 || watched == AdvResultsTree) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The open panel takes the place of the find row, the list and the boxes; the result
        // tree takes the place of the list.
        pages_->setCurrentWidget(Frame2->isHidden() ? mainArea_ : static_cast<QWidget *>(Frame2));
        lstItems->setVisible(AdvResultsTree->isHidden() && Frame3->isHidden());
    }
    if (watched == lstItems && event->type() == QEvent::FocusIn)
        ListHasFocus = true;
    else if (watched == lstItems && event->type() == QEvent::FocusOut)
        ListHasFocus = false;
    else if (watched == Tips && event->type() == QEvent::MouseButtonRelease)
        Tips_Click();
    else if (watched == Frame2->Label14 && event->type() == QEvent::MouseButtonRelease)
        GotoPage(QStringLiteral("AdvSearchhelp"));
    else if (watched == Label8 && event->type() == QEvent::MouseButtonRelease)
        GotoPage(QStringLiteral("mnuApplication"));
    else if ((watched == Label7 || watched == Label9 || watched == Label15) &&
             event->type() == QEvent::MouseButtonDblClick)
        Form_DblClick();
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == Text1_4 || watched == Text1_7) {
            if (enter) {
                Text1_KeyDown(watched == Text1_4 ? 4 : 7, 13);
                return true;
            }
        } else if (enter && Command6->isDefault() &&
                   (watched == txtFind || watched == lstItems || watched == Frame2->Lines[0] ||
                    watched == Frame2->Lines[1] || watched == Frame2->Lines[2])) {
            // Enter presses the window's default button.
            Command6_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::mouseDoubleClickEvent(QMouseEvent *event)
{
    Form_DblClick();
    QMainWindow::mouseDoubleClickEvent(event);
}

void frmMain::SetMousePointer(int pointer)
{
    if (pointer == 11 && !busyCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursor_ = true;
    } else if (pointer == 0 && busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

AddressRecord frmMain::Address() const
{
    return {txtCompany->text(), txtLine1->text(),  txtLine2->text(),    txtLine3->text(),
            txtTown->text(),    txtCounty->text(), txtPostcode->text(), txtCountry->text()};
}

void frmMain::SetAddress(const AddressRecord &record)
{
    txtCompany->setText(record.Company);
    txtLine1->setText(record.Line1);
    txtLine2->setText(record.Line2);
    txtLine3->setText(record.Line3);
    txtTown->setText(record.Town);
    txtCounty->setText(record.County);
    txtPostcode->setText(record.Postcode);
    txtCountry->setText(record.Country);
    // Also a value put in again unchanged shows its start.
    for (QLineEdit *box : {txtCompany, txtLine1, txtLine2, txtLine3, txtTown, txtCounty, txtPostcode, txtCountry})
        box->setCursorPosition(0);
}

// ---- timers ----

void frmMain::Timer1_Timer()
{
    if (!isVisible())
        return;
    Timer1->stop();
    QApplication::processEvents();
    SetWindowTopMost(this);
    if (WindowInspection) {
        WindowInspection->ClickPictureBox(picClicker0, true);
        WindowInspection->ClickPictureBox(picClicker1, false);
    }
    // The call-up gave the find box the focus before the window was shown, and what the user
    // or a bespoke search did since (a search that found lines puts it on the list) stays.
    if (!focusWidget())
        txtFind->setFocus();
}

void frmMain::Timer3_Timer()
{
    if (Command6->text() == u"STOP")
        QApplication::processEvents();
}

void frmMain::Timer4_Timer()
{
    if (TipTexts.size() < 21)
        return;
    for (int guard = 0; guard <= TipCount + 1; ++guard) {
        if (TipIndex >= TipCount)
            TipIndex = -1;
        ++TipIndex;
        Tips->setText(TipTexts.at(TipIndex));
        if (!TipTexts.at(TipIndex).isEmpty())
            break;
    }
}

void frmMain::Timer5_Timer()
{
    Timer5->stop();
    txtFind->setText(PendingFind);
    bool advanced = false;
    Find(advanced);
}

// ---- tips ----

void frmMain::StartTips()
{
    const ProgramIdentityClass &w = Wording();
    const QString title = ProgramTitle();
    TipTexts = QStringList(21, QString());
    TipTexts[0] = QStringLiteral("Having activated '") + title + QStringLiteral("' from first line of address");
    TipTexts[1] = QStringLiteral("Enter ") + w.LookupWord + QStringLiteral(" and press [Find] button");
    TipTexts[3] = QStringLiteral("Enter Postcode ZZ99 to test");
    TipTexts[4] = QStringLiteral("To help select correct address easier enter 'Postcode,House NO'");
    TipTexts[5] = QStringLiteral("Company Name is placed on clipboard");
    TipTexts[6] = QStringLiteral("Double click on address, in the results list, to paste Address in to ") +
                  Matched.ApplicationDescription;
    TipTexts[7] = QStringLiteral("Personal Firewalls must grant, ") + title +
                  QStringLiteral(", access to the Internet");
    TipTexts[8] = QStringLiteral("Want to run this on another computer? Select 'Help >> How do I >> "
                                 "Install on another computer'");
    TipTexts[9] = QStringLiteral("Want to run this on a remote Laptop? Select 'Help >> How do I >> "
                                 "Install on a Laptop computer'");
    TipTexts[10] = QStringLiteral("Got a question?  Select 'Help >> Trouble Shooting' or 'Help >> "
                                  "Frequently asked questions'");
    TipTexts[11] = QStringLiteral("Can 't find an answer?  Select 'Help >> Ask a Support Question'");
    TipTexts[12] = QStringLiteral("Want to use this program with another well know package? Select "
                                  "'Help >>Suggest an application'");
    TipTexts[13] = QStringLiteral("Go to 'Help >> How do I >> add lookup to my own web page");
    TipCount = 15;
    Tips->setStyleSheet(QStringLiteral("color: black;"));
    Tips->setText(TipTexts.at(0));
    Timer4->start();
}

void frmMain::EndTips()
{
    Timer4->stop();
}

void frmMain::Tips_Click()
{
    HideMeNow(false);
    if (ServiceLookup && IsWebLink(TipLink))
        ServiceLookup->GotoStaticPage(TipLink, true);
}

// ---- call-up ----

void frmMain::ShowMeNow(const QString &command, bool ControlIsDownFlg)
{
    TraceStep() = QStringLiteral("ShowMeNow");
    const bool wasShown = isVisible();
    const int keptFocusLeft = CapturedWindow.FocusFieldLeft;
    const int keptFocusTop = CapturedWindow.FocusFieldTop;
    // 1. Reset.
    CapturedWindow.FocusFieldLeft = 0;
    CapturedWindow.FocusFieldTop = 0;
    SavedClipboard.clear();
    mnuUpdateList->setVisible(false);
    CloseSplashFirst();
    LastFetchedIndex = -1;
    DisplayThoroughfareReset();
    Label10->hide();
    Tips->setStyleSheet(QString());
    QFont tipFont = Tips->font();
    tipFont.setUnderline(false);
    Tips->setFont(tipFont);
    txtFind->clear();
    lstItems->clear();
    GetGeoData = false;
    mnuVideo->setVisible(false);
    BespokeThoroughfareFlg = false;
    PendingRecord.clear();
    lastFindRoad_ = Road::None;

    // 2. A command of a bespoke caller.
    bool capture = true;
    if (!command.isEmpty()) {
        SaveReturnedData(RunningAnswer(winId()));
        Matched.CurrentDefinition = command + QLatin1Char('|');
        if (command.left(5) == u"/play") {
            TakeBespokeCommand(command);
            capture = false;
        }
    }

    if (capture) {
        // 3. Not while Ctrl of Ctrl+F12 is still held.
        if (ControlIsDownFlg)
            while (IsKeyDown(VK_CONTROL))
                Wait(0.005);
        // 4, 5. Capture the application in front and match its definition. A hot key while
        // the window is up and in front finds only the window itself: the application the
        // call-up before captured stays the target, with its definition.
        const bool again = wasShown && command.isEmpty() && Matched.CurrentDefinition != BespokeDefinition;
        CapturedWindowInfo fresh;
        if (WindowInspection && again) {
            fresh.AllApplicationsRunning = UpperInvariant(WindowInspection->GetTopApplicationTitles());
            WindowInspection->CaptureForeground(fresh);
        }
        // Only a capture that found nothing or this program's own window keeps the earlier
        // target: a window id says nothing across time (the server hands the ids of a client
        // that went to the next one), so any other window in front is captured afresh.
        const bool keepTarget = again && CapturedWindow.Window != 0
                                && (fresh.Window == 0 || fresh.Window == static_cast<std::uint64_t>(winId())
                                    || x11::IsOwnWindow(fresh.Window));
        if (WindowInspection && keepTarget) {
            CapturedWindow.FocusFieldLeft = keptFocusLeft;
            CapturedWindow.FocusFieldTop = keptFocusTop;
        } else if (WindowInspection) {
            if (again) {
                CapturedWindow = fresh;
            } else {
                CapturedWindow.AllApplicationsRunning = UpperInvariant(WindowInspection->GetTopApplicationTitles());
                WindowInspection->CaptureForeground(CapturedWindow);
            }
            WindowInspection->ProcessWindowInformation(CapturedWindow, Matched);
            const QStringList fields = Matched.CurrentDefinition.split(QLatin1Char(','));
            Matched.ClickIntoFieldFlg = fields.size() > 8 && fields.at(7).contains(u'C');
            if (Wording().UseClipboard != u"1" && Matched.ClickIntoFieldFlg) {
                // The marker shows which field has the focus: capture again to find it, and
                // keep what the matching read.
                WindowInspection->SendKeyString(QStringLiteral("zxz"));
                Wait(0.05);
                CapturedWindowInfo marked;
                WindowInspection->CaptureForeground(marked);
                CapturedWindow.FocusFieldLeft = marked.FocusFieldLeft;
                CapturedWindow.FocusFieldTop = marked.FocusFieldTop;
                WindowInspection->ProcessWindowInformation(CapturedWindow, Matched);
                WindowInspection->SendKeyString(QStringLiteral("{BACKSPACE}{BACKSPACE}{BACKSPACE}"));
                // No field position known: the player does not click into a field but uses
                // the option's fallback.
                if (CapturedWindow.FocusFieldLeft == 0 && CapturedWindow.FocusFieldTop == 0)
                    Matched.ClickIntoFieldFlg = false;
            }
        }
    }

    // 6. Put away the splash and the definitions editor.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<frmSplash *>(w) && w->isVisible())
            w->hide();
    if (SettingsOpenFlg)
        SaveAndHideSettings();

    // 7. Show the window, with the focus already in the find box: keys typed as soon as the
    // window is active land there, not in the control that had the focus last time.
    txtFind->setFocus();
    show();
    if (Frame2->isVisible())
        Command11_Click();
    QApplication::processEvents();

    // 8-10. Captions and buttons for the target.
    SetCaptions();

    // 11. The field test aid of the developer's computer.
    if (GetComputerNameString() == u"DEV4")
        SetForTesting();

    // 12. The applications at call-up, for the window-switch guard.
    WindowsAtShow = WindowInspection ? UpperInvariant(WindowInspection->GetTopApplicationTitles()) : QString();

    // 13. Help for undefined applications, else the tips.
    if (Matched.ApplicationDescription == u"not defined") {
        Command7->show();
        Frame1->hide();
        Label8->setText(QStringLiteral("How do I set-up Postcode Lookup to work with this application?"));
        SetForeColour(Label8, QColor(255, 0, 0));
        Label8->show();
        ShowCount = 0;
    } else {
        if (ShowCount > 20)
            Command7->hide();
        SetForeColour(Label8, Label8->palette().color(QPalette::Highlight));
        Label8->hide();
        Frame1->show();
        StartTips();
        ++ShowCount;
    }
    // 14.
    Timer1->start();
}

void frmMain::SetCaptions()
{
    const ProgramIdentityClass &w = Wording();
    // A definition whose paste button has no description of its own (one made in the editor),
    // or only the button's own verb (which would read "Paste to Paste"), names the button after
    // the definition.
    const QString verb = w.StartOfButtonText.trimmed().section(QLatin1Char(' '), 0, 0);
    const QString target1 = Matched.PasteTarget1.trimmed();
    if ((target1.isEmpty() || (!verb.isEmpty() && target1.compare(verb, Qt::CaseInsensitive) == 0)) &&
        Matched.ApplicationDescription != u"Anything")
        Matched.PasteTarget1 = Matched.ApplicationDescription;
    Command1->setText(w.StartOfButtonText + Matched.PasteTarget1 + QStringLiteral(" (Left Dbl Click)"));
    if (Matched.ApplicationDescription == u"Anything") {
        Matched.ApplicationDescription = QStringLiteral("not defined");
        setWindowTitle(QStringLiteral("Tavoly Postcode: Application not defined, need help ") +
                       HelpLineNumberSetting() + QStringLiteral(" ?"));
    } else {
        setWindowTitle(w.MainFormCaption + QLatin1Char('\'') + Matched.ApplicationDescription + QLatin1Char('\''));
    }
    Label7->setText(QString(w.DoubleClick + Matched.PasteTarget1).remove(QLatin1Char('&')));
    if (w.UseClipboard == u"1") {
        Command1->setText(QStringLiteral("Copy to Clipboard (Left Dbl Click)"));
        Label7->clear();
    }

    const QString &def = Matched.CurrentDefinition;
    if (def == u"MAXIMISER_DDE") {
        Matched.PasteTarget1 = QStringLiteral("Contact Address (left Dbl Click)");
    } else if (def == u"GOLDMINE_DDE") {
        Matched.PasteTarget1 = QStringLiteral("Main Contact Address (left Dbl Click)");
    } else if (def == u"ACT_DDE") {
        Matched.PasteTarget1 = QStringLiteral("Main Contact Address (left Dbl Click)");
        Matched.PasteTarget2 = QStringLiteral("Personal Address");
    } else if (def == u"COMOBJECT") {
        QApplication::processEvents();
    } else {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty())
            SavedClipboard = text;
    }

    if (Matched.PasteTarget2.isEmpty()) {
        Command1->show();
        Command3->hide();
        Command5->hide();
    } else {
        Command1->hide();
        Command5->setText(w.StartOfButtonText + Matched.PasteTarget1);
        Command5->show();
        Command3->setText(w.StartOfButtonText + Matched.PasteTarget2);
        Command3->show();
        Label7->setText(QString(w.DoubleClick + Matched.PasteTarget1).remove(QLatin1Char('&')));
    }
}

void frmMain::HideMeNow(bool DoNotClear)
{
    if (!isVisible())
        return;
    hide();
    lstItems->clear();
    if (!DoNotClear)
        txtFind->clear();
}

QString frmMain::ReadCommandMessage()
{
    QString message;
    if (MailSlotHandle > 0)
        ReadMailslot(MailSlotHandle, message);
    return message;
}

bool frmMain::QueueCallUpDuringDelivery(const QString &command, bool ControlIsDownFlg)
{
    if (!keyDeliveryRunning_)
        return false;
    queuedCallUps_.append({command, ControlIsDownFlg});
    return true;
}

void frmMain::ServeQueuedCallUps()
{
    if (queuedCallUps_.isEmpty())
        return;
    // After the delivery's own handler has returned; each call-up in turn.
    QTimer::singleShot(0, this, [this] {
        while (!queuedCallUps_.isEmpty() && !keyDeliveryRunning_) {
            const QueuedCallUp next = queuedCallUps_.takeFirst();
            ShowMeNow(next.command, next.controlIsDown);
        }
    });
}

void frmMain::ScanForCommand()
{
    // A message waits in the slot while an address is being typed.
    if (keyDeliveryRunning_)
        return;
    TraceStep() = QStringLiteral("ScanForCommand : Initialisation");
    const QString message = ReadCommandMessage();
    if (!message.isEmpty())
        ShowMeNow(message, false);
}

void frmMain::VBHotKey1_HotkeyPressed()
{
    if (!QueueCallUpDuringDelivery(QString(), false))
        ShowMeNow(QString(), false);
}

void frmMain::VBHotKey2_HotkeyPressed()
{
    if (!QueueCallUpDuringDelivery(QString(), true))
        ShowMeNow(QString(), true);
}

void frmMain::VBHotKey3_HotkeyPressed()
{
    QApplication::beep();
    ShellOpen(this, SearchPageSetting());
}

void frmMain::Form_LinkExecute(const QString &command)
{
    if (!QueueCallUpDuringDelivery(command, false))
        ShowMeNow(command, false);
}

void frmMain::TakeBespokeCommand(const QString &command)
{
    const BespokeCommand play = ParseBespokeCommand(command);
    BespokeThoroughfareFlg = play.thoroughfare();
    PendingFind = play.search;
    Matched.PasteTarget1 = play.appName;
    Matched.ApplicationDescription = play.appName;
    Matched.PasteTarget2.clear();
    GetGeoData = play.geoData();
    GeoHomePostcode = play.host;
    Matched.CurrentDefinition = BespokeDefinition;
    if (!PendingFind.isEmpty())
        Timer5->start();
}

void frmMain::Form_LinkOpen()
{
    TopMsgBox(QStringLiteral("Open"));
}

void frmMain::SetUpHotKeys(x11::GlobalHotKeys *keys)
{
    VBHotKeys = keys;
    if (!keys)
        return;
    connect(keys, &x11::GlobalHotKeys::HotKeyPressed, this, [this](int id) {
        if (id == kVBHotKey1)
            VBHotKey1_HotkeyPressed();
        else if (id == kVBHotKey2)
            VBHotKey2_HotkeyPressed();
        else if (id == kVBHotKey3)
            VBHotKey3_HotkeyPressed();
    });
    QString error;
    if (!keys->SetHotKey(kVBHotKey2, x11::HotKeyCombination{123, false, true, false, false}, &error))
        LogError(QStringLiteral("VBHotKey2"), OneLine(error));
    if (!keys->SetHotKey(kVBHotKey3, x11::HotKeyCombination{'G', false, false, false, true}, &error))
        LogError(QStringLiteral("VBHotKey3"), OneLine(error));
}

void frmMain::SetVBHotKey2WindowsKey()
{
    if (!VBHotKeys)
        return;
    x11::HotKeyCombination key = VBHotKeys->HotKey(kVBHotKey2);
    if (key.virtualKey == 0)
        key = x11::HotKeyCombination{123, false, true, false, false};
    key.win = true;
    QString error;
    if (!VBHotKeys->SetHotKey(kVBHotKey2, key, &error))
        LogError(QStringLiteral("VBHotKey2"), OneLine(error));
}

bool frmMain::StartConversationServer()
{
    if (!Conversation)
        Conversation = new ipc::ConversationServer(this);
    ipc::ConversationServer::Handlers handlers;
    handlers.open = [this] {
        Form_LinkOpen();
        return true;
    };
    handlers.execute = [this](const QString &command) {
        Form_LinkExecute(command);
        return true;
    };
    if (Conversation->Listen(ipc::MainWindowService, ipc::MainWindowTopic, handlers))
        return true;
    LogError(QStringLiteral("The window's conversation service could not start"), OneLine(Conversation->ErrorText()));
    return false;
}

void frmMain::Form_Terminate()
{
    TopMsgBox(QStringLiteral("Close"));
    CloseMailslot(MailSlotHandle);
}

} // namespace korval::lookupwindow
