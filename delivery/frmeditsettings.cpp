// The editor's window: its controls, loading, opening, the list of user definitions and
// closing. The inputs and one definition: frmeditsettings_fields.cpp; the play order:
// frmeditsettings_order.cpp; the buttons and the menu: frmeditsettings_commands.cpp.
#include "delivery/frmeditsettings.h"

#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "delivery/editsettings_link.h"
#include "delivery/editsettings_text.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korval {

namespace {

QComboBox *NewCombo(QWidget *parent, const QStringList &items = {})
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setEditText(QString());
    return combo;
}

// The room a window manager's frame and title bar take around a window.
const QSize WindowFrameAllowance(16, 48);

// A tab page that scrolls when the window is smaller than the page; the page's own size is
// what the area asks for.
class PageScrollArea : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

QWidget *Scrolled(QWidget *page)
{
    auto *area = new PageScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

QLabel *NewText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

std::array<int, 8> ButtonRows(int button)
{
    std::array<int, 8> rows{};
    for (int i = 0; i < 8; ++i)
        rows[size_t(i)] = button == 0 ? i : 15 - i;
    return rows;
}

frmEditSettings::frmEditSettings(InterfaceDefClass &defs, const CapturedWindowInfo &captured,
                                 bool &settingsOpenFlg, EditSettingsLink *link, zHotKey *hotKey,
                                 QWidget *parent)
    : QDialog(parent), defs_(defs), captured_(captured), settingsOpenFlg_(settingsOpenFlg),
      link_(link), hotKey_(hotKey)
{
    BuildWindow();
    ConnectChangeMarks();
    Form_Load();
}

frmEditSettings::~frmEditSettings()
{
    settingsOpenFlg_ = false;
}

void frmEditSettings::BuildWindow()
{
    setWindowTitle(QStringLiteral("Application Definitions"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *menuBar = new QMenuBar(this);
    QMenu *options = menuBar->addMenu(QStringLiteral("&Options"));
    mnuChangeHotKey = options->addAction(QStringLiteral("Change Hot Key"));
    mnuSetCountry = options->addAction(QStringLiteral("&Set Defaults (Country Names)"));
    mnuGetdefs = options->addAction(QStringLiteral("&Get Definitions from Server"));
    options->addSeparator();
    mnuDelete = options->addAction(QStringLiteral("&Delete User defined settings"));
    options->addSeparator();
    mnuUpper = options->addAction(QStringLiteral("&Everything in Uppercase"));
    mnuUpper->setCheckable(true);
    connect(mnuChangeHotKey, &QAction::triggered, this, &frmEditSettings::mnuChangeHotKey_Click);
    connect(mnuSetCountry, &QAction::triggered, this, &frmEditSettings::mnuSetCountry_Click);
    connect(mnuGetdefs, &QAction::triggered, this, &frmEditSettings::mnuGetdefs_Click);
    connect(mnuDelete, &QAction::triggered, this, &frmEditSettings::mnuDelete_Click);
    connect(mnuUpper, &QAction::triggered, this, &frmEditSettings::mnuUpper_Click);

    auto *layout = new QHBoxLayout(this);
    layout->setMenuBar(menuBar);

    // Left column.
    auto *left = new QVBoxLayout;
    List1 = new QListWidget(this);
    Command3 = new QPushButton(QStringLiteral("Copy Existing Application Definition"), this);
    Command7 = new QPushButton(QStringLiteral("Send"), this);
    Command7->setToolTip(QStringLiteral("Send to our server"));
    Command7->hide();
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    left->addWidget(List1);
    left->addWidget(Command3);
    left->addWidget(Command7);
    left->addWidget(Command1);
    layout->addLayout(left);
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
    connect(Command3, &QPushButton::clicked, this, &frmEditSettings::Command3_Click);
    connect(Command7, &QPushButton::clicked, this, &frmEditSettings::Command7_Click);
    connect(Command1, &QPushButton::clicked, this, &frmEditSettings::Command1_Click);

    // Main frame.
    Frame1 = new QWidget(this);
    auto *main = new QVBoxLayout(Frame1);
    auto *descRow = new QHBoxLayout;
    descRow->addWidget(new QLabel(QStringLiteral("Definition Description:"), Frame1));
    InpDesc = new QLineEdit(Frame1);
    InpDesc->setToolTip(QStringLiteral("This is the description, which identifies Application.   "
                                       "It will appear in the title of the search window."));
    descRow->addWidget(InpDesc);
    Label10 = new QLabel(QStringLiteral("Help?"), Frame1);
    Label10->setCursor(Qt::PointingHandCursor);
    Label10->installEventFilter(this);
    descRow->addWidget(Label10);
    main->addLayout(descRow);
    main->addWidget(NewText(QStringLiteral("Tip: to try a definition out, search for the postcode "
                                           "ZZ99 (or the zip code 99999)."),
                            Frame1));
    SSTab1 = new QTabWidget(Frame1);
    SSTab1->addTab(Scrolled(BuildCriteriaTab()), QStringLiteral("Application Criteria"));
    SSTab1->addTab(Scrolled(BuildButtonTab(0)), QStringLiteral("Button 1 Play Back"));
    SSTab1->addTab(Scrolled(BuildButtonTab(1)), QStringLiteral("Button 2 Play Back"));
    SSTab1->addTab(Scrolled(BuildOtherTab()), QStringLiteral("Other"));
    main->addWidget(SSTab1);
    layout->addWidget(Frame1, 1);

    // Copy frame, in the same place.
    Frame5 = new QWidget(this);
    auto *copy = new QVBoxLayout(Frame5);
    List2 = new QListWidget(Frame5);
    Command4 = new QPushButton(QStringLiteral("Copy"), Frame5);
    Command6 = new QPushButton(QStringLiteral("Cancel"), Frame5);
    copy->addWidget(List2);
    auto *copyButtons = new QHBoxLayout;
    copyButtons->addWidget(Command4);
    copyButtons->addWidget(Command6);
    copy->addLayout(copyButtons);
    layout->addWidget(Frame5, 1);
    connect(Command4, &QPushButton::clicked, this, &frmEditSettings::Command4_Click);
    connect(List2, &QListWidget::itemDoubleClicked, this, [this] { Command4_Click(); });
    connect(Command6, &QPushButton::clicked, this, &frmEditSettings::Command6_Click);

    // Enter in a text box is no click on a button ("Close" would unload the editor).
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // The whole of every tab where the screen has room for it; on a smaller screen the window
    // takes what there is and the tabs scroll. Its size stays the same from tab to tab.
    const QSize room = screen()->availableGeometry().size() - WindowFrameAllowance;
    resize(sizeHint().boundedTo(room));
}

QWidget *frmEditSettings::BuildCriteriaTab()
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);
    v->addWidget(NewText(QStringLiteral(
        "In order to interface with an application, we have to detect which application is "
        "currently running.   In the fields below enter criteria, which will allow this "
        "software, to detect the correct application using the name in the title bar:"), tab));
    auto *grid = new QGridLayout;
    InpAppTitle = NewCombo(tab);
    InterfaceDefClass::GetCommandAndParmForComboLoadMain(InpAppTitle);
    InpAppTitle->setToolTip(QStringLiteral("First criteria to apply, when detecting application"));
    InpStartTitle = new QLineEdit(tab);
    grid->addWidget(InpAppTitle, 0, 1);
    grid->addWidget(InpStartTitle, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Plus additional optional criteria:"), tab), 1, 0, 1, 3);
    InpCond1 = NewCombo(tab);
    InterfaceDefClass::GetCommandAndParmForComboLoad(InpCond1);
    InpCond1->setToolTip(QStringLiteral("Second optional criteria to apply, when detecting application"));
    InpCond1Text = new QLineEdit(tab);
    InpCond1Text->setToolTip(QStringLiteral("Other criteria to apply"));
    grid->addWidget(new QLabel(QStringLiteral("Also:"), tab), 2, 0);
    grid->addWidget(InpCond1, 2, 1);
    grid->addWidget(InpCond1Text, 2, 2);
    InpCond2 = NewCombo(tab);
    InterfaceDefClass::GetCommandAndParmForComboLoad(InpCond2);
    InpCond2->setToolTip(QStringLiteral("Third optional criteria to apply, when detecting application"));
    InpCond2Text = new QLineEdit(tab);
    InpCond2Text->setToolTip(QStringLiteral("Other criteria to apply"));
    grid->addWidget(new QLabel(QStringLiteral("AND:"), tab), 3, 0);
    grid->addWidget(InpCond2, 3, 1);
    grid->addWidget(InpCond2Text, 3, 2);
    v->addLayout(grid);
    v->addWidget(new QLabel(
        QStringLiteral("Current Application Data:       (Tip Ctrl+C to copy, Ctrl+V to Paste)"), tab));
    InpDetect = new QPlainTextEdit(tab);
    InpDetect->setLineWrapMode(QPlainTextEdit::NoWrap);
    InpDetect->setTabChangesFocus(true);
    v->addWidget(InpDetect);
    Command5 = new QPushButton(QStringLiteral("Send"), tab);
    v->addWidget(Command5, 0, Qt::AlignRight);
    connect(Command5, &QPushButton::clicked, this, &frmEditSettings::Command5_Click);
    for (QWidget *w : {static_cast<QWidget *>(InpStartTitle), static_cast<QWidget *>(InpCond1Text),
                       static_cast<QWidget *>(InpCond2Text)})
        w->installEventFilter(this);
    return tab;
}

QWidget *frmEditSettings::BuildButtonTab(int button)
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);
    auto *frame = new QGroupBox(button == 0 ? QStringLiteral("Button 1 - Paste back key definitions")
                                            : QStringLiteral("Button 2 - Paste back key definitions"),
                                tab);
    auto *grid = new QGridLayout(frame);
    const auto i = size_t(button);
    InpBut1Desc[i] = new QLineEdit(frame);
    InpBut1Desc[i]->setToolTip(QStringLiteral("This Description will appear on button at bottom of search window"));
    InpBut1Start[i] = new QLineEdit(frame);
    InpBut1Start[i]->setToolTip(QStringLiteral("Before writing address information, play these keystrokes"));
    InpBut1End[i] = new QLineEdit(frame);
    InpBut1End[i]->setToolTip(QStringLiteral("After writing address information, play these keystrokes"));
    grid->addWidget(new QLabel(QStringLiteral("Button Description:"), frame), 0, 0);
    grid->addWidget(InpBut1Desc[i], 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start by playing:"), frame), 1, 0);
    grid->addWidget(InpBut1Start[i], 1, 1, 1, 2);

    grid->addWidget(NewText(QStringLiteral("Before writing data play these keys"), frame), 2, 1);
    grid->addWidget(NewText(QStringLiteral("Play Order"), frame), 2, 2);
    grid->addWidget(NewText(QStringLiteral("Only play if contains data"), frame), 2, 3);
    grid->addWidget(NewText(QStringLiteral("After key to move to next line"), frame), 2, 4);
    int line = 3;
    for (int r : ButtonRows(button)) {
        const auto ri = size_t(r);
        InpPlayBefore[ri] = NewCombo(frame, BeforeKeyTexts());
        InpButtonOrder[ri] = NewCombo(frame, PlayOrderTexts());
        InpButtonOrder[ri]->installEventFilter(this);
        Check1[ri] = new QCheckBox(frame);
        Combo1[ri] = NewCombo(frame, AfterKeyTexts());
        grid->addWidget(new QLabel(FieldRowLabel(r), frame), line, 0);
        grid->addWidget(InpPlayBefore[ri], line, 1);
        grid->addWidget(InpButtonOrder[ri], line, 2);
        grid->addWidget(Check1[ri], line, 3);
        grid->addWidget(Combo1[ri], line, 4);
        ++line;
    }
    grid->addWidget(new QLabel(QStringLiteral("End with:"), frame), line, 0);
    grid->addWidget(InpBut1End[i], line++, 1, 1, 2);
    QLabel *&padLabel = button == 0 ? LabelPadWith1 : LabelPadWith2;
    QComboBox *&pad = button == 0 ? InpPadWith1 : InpPadWith2;
    padLabel = new QLabel(QStringLiteral("Pad with:"), frame);
    pad = NewCombo(frame, PadTexts());
    grid->addWidget(padLabel, line, 0);
    grid->addWidget(pad, line++, 1);
    grid->addWidget(new QLabel(QStringLiteral("* = Often not included"), frame), line, 0, 1, 2);
    QPushButton *&deleteAll = button == 0 ? Command9 : Command8;
    deleteAll = new QPushButton(QStringLiteral("Delete All"), frame);
    deleteAll->setToolTip(QStringLiteral("Delete everything on this tab"));
    grid->addWidget(deleteAll, line, 4);
    connect(deleteAll, &QPushButton::clicked, this,
            button == 0 ? &frmEditSettings::Command9_Click : &frmEditSettings::Command8_Click);
    v->addWidget(frame);
    return tab;
}

QWidget *frmEditSettings::BuildOtherTab()
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);

    auto *speed = new QGroupBox(QStringLiteral("Play back speed"), tab);
    auto *sv = new QVBoxLayout(speed);
    sv->addWidget(NewText(QStringLiteral(
        "When this software plays back keystrokes to the application, the following box allows "
        "you to adjust the speed of play back.  If played too fast, some applications may not "
        "respond quickly enough, therefore errors will occur.  You need to select the fastest "
        "speed that works reliably."), speed));
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Speed:"), speed));
    InpSpeed2 = NewCombo(speed, MethodTexts());
    InpSpeed2->setToolTip(QStringLiteral("Select Debug when having trouble "));
    speedRow->addWidget(InpSpeed2);
    sv->addLayout(speedRow);
    InpUpperCase = new QCheckBox(QStringLiteral("All Uppercase"), speed);
    InpUpperCase->setToolTip(QStringLiteral("Force all upper case"));
    sv->addWidget(InpUpperCase);
    sv->addWidget(NewText(QStringLiteral("If the address does NOT post back in to your application, "
                                         "try ticking the option below:"), speed));
    InpClickOnBar = new QCheckBox(
        QStringLiteral("Click on field, within application, before posting back address"), speed);
    sv->addWidget(InpClickOnBar);
    v->addWidget(speed);

    auto *country = new QGroupBox(QStringLiteral("Override default Country name"), tab);
    auto *cg = new QGridLayout(country);
    cg->addWidget(NewText(QStringLiteral("If you want to override the country name for this "
                                         "definition, enter below the new name.  E.g. UK, United "
                                         "Kingdom"), country), 0, 0, 1, 2);
    InpUKName = new QLineEdit(country);
    InpUSName = new QLineEdit(country);
    cg->addWidget(new QLabel(QStringLiteral("UK Name:"), country), 1, 0);
    cg->addWidget(InpUKName, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("US Name:"), country), 2, 0);
    cg->addWidget(InpUSName, 2, 1);
    v->addWidget(country);

    auto *other = new QGroupBox(QStringLiteral("Other stuff"), tab);
    auto *ov = new QVBoxLayout(other);
    ov->addWidget(NewText(QStringLiteral("Options added for indivdual customers:"), other));
    InpDoNotOfferClipboard = new QCheckBox(QStringLiteral("DO NOT offer Company Name in Clipboard"), other);
    ov->addWidget(InpDoNotOfferClipboard);
    Combo2 = NewCombo(other, RearrangementTexts());
    Combo2->setToolTip(QStringLiteral("Select Debug when having trouble "));
    ov->addWidget(Combo2);
    v->addWidget(other);
    return tab;
}

void frmEditSettings::MarkChanged()
{
    DefChangedFlg = true;
}

void frmEditSettings::ConnectChangeMarks()
{
    for (QLineEdit *e : {InpDesc, InpBut1Desc[0], InpBut1Desc[1], InpBut1Start[0], InpBut1Start[1],
                         InpBut1End[0], InpBut1End[1], InpUKName, InpUSName, InpStartTitle,
                         InpCond1Text, InpCond2Text})
        connect(e, &QLineEdit::textChanged, this, &frmEditSettings::MarkChanged);
    std::vector<QComboBox *> combos{InpAppTitle, InpCond1, InpCond2, InpSpeed2, Combo2,
                                    InpPadWith1, InpPadWith2};
    combos.insert(combos.end(), InpPlayBefore.begin(), InpPlayBefore.end());
    combos.insert(combos.end(), Combo1.begin(), Combo1.end());
    for (QComboBox *c : combos) {
        connect(c, &QComboBox::editTextChanged, this, &frmEditSettings::MarkChanged);
        connect(c, &QComboBox::activated, this, &frmEditSettings::MarkChanged);
    }
    for (QCheckBox *c : {InpUpperCase, InpClickOnBar, InpDoNotOfferClipboard})
        connect(c, &QCheckBox::toggled, this, &frmEditSettings::MarkChanged);
    for (QCheckBox *c : Check1)
        connect(c, &QCheckBox::toggled, this, [this] {
            MarkChanged();
            SetInpPadWithVisible();
        });
}

void frmEditSettings::Form_Load()
{
    settingsOpenFlg_ = true;
    SetWindowTopMost(this);
    ShowCopy(false);
    // The key lists were filled when the controls were made, before any text is shown in
    // them (filling an empty editable list would replace its text).
    FillList1();
    SelectList1(0);
    loadSettings(0, false);
}

void frmEditSettings::FillList1()
{
    const bool refilling = RefillingListFlg;
    RefillingListFlg = true;
    List1->clear();
    for (int slot = 0; slot < InterfaceDefClass::UserSlotCount; ++slot)
        List1->addItem(defs_.GetDecription(slot));
    RefillingListFlg = refilling;
}

void frmEditSettings::SelectList1(int index)
{
    const bool refilling = RefillingListFlg;
    RefillingListFlg = true;
    List1->setCurrentRow(index);
    RefillingListFlg = refilling;
    List1_Click();
}

void frmEditSettings::DoStuffWhenShowing()
{
    FillList1();
    // The user definition chosen by the last matching; a service definition (whatever its
    // ID) or the default definition shows the first entry.
    const int matched = defs_.UserDefinitionMatched ? defs_.MatchedSlot : -1;
    SelectList1(matched >= 0 && matched < InterfaceDefClass::UserSlotCount ? matched : 0);

    const QString crlf = QStringLiteral("\r\n");
    const QString s = QString(125, u'-') + crlf;
    InpDetect->setPlainText(QStringLiteral("A:Application Title:") + captured_.ApplicationWhichHasFocus
                            + crlf + s + QStringLiteral("B:Applications running must contain:")
                            + captured_.AllApplicationsRunning + crlf + s
                            + QStringLiteral("C:Focus child window name:") + captured_.ChildWindowName
                            + crlf + s + QStringLiteral("D:Any text in first window:") + crlf
                            + captured_.FirstWindowText + crlf + captured_.WindowTreeText + crlf
                            + crlf);
    if (link_ && link_->IsAllUPPERCase())
        mnuUpper->setChecked(true);
}

void frmEditSettings::List1_Click()
{
    if (RefillingListFlg)
        return;
    const int index = List1->currentRow();
    if (index < 0 || index >= InterfaceDefClass::UserSlotCount)
        return;
    SaveIfNeedBe(false);
    loadSettings(index, false);
    CurrentUserSlot = index;
}

void frmEditSettings::Command1_Click()
{
    const bool pending = defs_.UserDefinitionsUnsaved() && !DefChangedFlg;
    SaveIfNeedBe(false);
    // Definitions of an earlier save that could not be written: tried once more.
    if (pending)
        WriteUserDefinitions();
    defs_.Init();
    Unload();
}

void frmEditSettings::reject()
{
    SettlePlayOrders();
    if (DefChangedFlg) {
        const int answer = TopMsgBox(QStringLiteral("Save the changes to '") + InpDesc->text()
                                         + QStringLiteral("'?"),
                                     vbYesNoCancel + vbQuestion, ProgramTitle());
        if (answer == vbCancel)
            return;
        if (answer == vbYes) {
            Command1_Click();
            return;
        }
    }
    Unload();
}

void frmEditSettings::Unload()
{
    settingsOpenFlg_ = false;
    hide();
    deleteLater();
}

void frmEditSettings::closeEvent(QCloseEvent *event)
{
    event->accept();
    Unload();
}

bool frmEditSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label10 && event->type() == QEvent::MouseButtonRelease) {
        Label10_Click();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress
        && (watched == InpStartTitle || watched == InpCond1Text || watched == InpCond2Text))
        MarkChanged();
    for (int r = 0; r < FieldRowCount; ++r) {
        if (watched != InpButtonOrder[size_t(r)])
            continue;
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            break;
        // The list opening or another window taking the foreground is no move of the focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        if (event->type() == QEvent::FocusIn) {
            if (orderRefocus_)
                orderRefocus_ = false;
            else
                InpButtonOrder_GotFocus(r);
        }
        else
            InpButtonOrder_Validate(r);
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmEditSettings::mouseDoubleClickEvent(QMouseEvent *event)
{
    Command7->show();
    QDialog::mouseDoubleClickEvent(event);
}

} // namespace korval
