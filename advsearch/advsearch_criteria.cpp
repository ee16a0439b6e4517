// The criteria entry of the advanced search: the place lists in the combo boxes, their check,
// the minimum lengths, the criteria summary and the enabling of Find; the forwarding of the
// panel's control events; and the criteria panel.
#include "advsearch/advsearch_criteria.h"

#include "common/comboautocomplete.h"
#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QAbstractItemView>

namespace korval::advsearch {

namespace {

// Gives the focus back to a control that is losing it, once the focus change in progress is over.
void KeepFocus(QWidget *control)
{
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

void ShowListOpenError(const QString &path)
{
    TopMsgBox(QStringLiteral("An error occured trying to open file ") + path +
                  QStringLiteral(" which is needed for the Advanced Lookup functionality!"),
              vbCritical, ProgramTitle());
}

} // namespace

QComboBox *AdvSearch::PlaceCombo(int Index) const
{
    switch (Index) {
    case 4: return c_.TownComo;
    case 5: return c_.CountryComo;
    case 6: return c_.PostCodeComo;
    default: return nullptr;
    }
}

QLineEdit *AdvSearch::TextBox(int Index) const
{
    switch (Index) {
    case 1: return c_.Line1Cont;
    case 2: return c_.Line2Cont;
    case 3: return c_.Line3Cont;
    default: return nullptr;
    }
}

const QString &AdvSearch::PlaceList(int Index) const
{
    return Index == 4 ? townList_ : Index == 5 ? countyList_ : postcodeList_;
}

void AdvSearch::EmptyCombo(QComboBox *Combo)
{
    Combo->setCurrentIndex(-1);
    Combo->clearEditText();
}

// ---- place lists ----

void AdvSearch::loadcombodata()
{
    if (!addObj_)
        return;
    c_.ADVSearchLoadNewLists2->setVisible(FileExists(updatePath_));
    // Loaded, being loaded tick by tick, or being downloaded.
    if (c_.PostCodeComo->count() >= 1 || c_.LoadCombos2->isActive() || downloading_)
        return;

    if (!FileExists(listPath_)) {
        if (ParentFormIsDesktop)
            form_->hide();
        downloading_ = true;
        const ListDownload download = DownloadList();
        downloading_ = false;
        if (ParentFormIsDesktop)
            form_->show();
        // A list just downloaded is the newest: no "Download Updated Lists" any more.
        c_.ADVSearchLoadNewLists2->setVisible(FileExists(updatePath_));
        if (download == ListDownload::NotUpdated)
            return;
        for (QComboBox *combo : {c_.TownComo, c_.CountryComo, c_.PostCodeComo}) {
            combo->clear();
            combo->clearEditText();
        }
        if (download == ListDownload::WriteFailed || !FileExists(listPath_)) {
            ShowListWriteError();
            return;
        }
    }

    if (GetFileSizeByName(listPath_) > MaximumLookupListBytes) {
        ShowListOpenError(listPath_);
        return;
    }
    const QString text = QStringLiteral(" ") + ReadTextFile(listPath_, QString(), QString()) + u' ';
    if (text.size() <= 2) {
        ShowListOpenError(listPath_);
        return;
    }
    postcodeList_ = GetBetweenTags(QStringLiteral("<A>"), text, QStringLiteral("</A>"));
    townList_ = GetBetweenTags(QStringLiteral("<T>"), text, QStringLiteral("</T>"));
    countyList_ = GetBetweenTags(QStringLiteral("<O>"), text, QStringLiteral("</O>"));
    loadTicks_ = 0;
    c_.LoadCombos2->start();
}

void AdvSearch::LoadTimer_Tick()
{
    switch (loadTicks_) {
    case 0: loadCombo(countyList_, c_.CountryComo); break;
    case 1: loadCombo(townList_, c_.TownComo); break;
    case 2: loadCombo(postcodeList_, c_.PostCodeComo); break;
    default: c_.LoadCombos2->stop(); break;
    }
    ++loadTicks_;
}

void AdvSearch::loadCombo(const QString &Data, QComboBox *Combo)
{
    QStringList items;
    qsizetype start = 0;
    for (qsizetype comma = Data.indexOf(u','); comma >= 0; comma = Data.indexOf(u',', start)) {
        const QString item = Data.mid(start, comma - start).trimmed();
        if (item.isEmpty())
            break;
        items << item;
        start = comma + 1;
    }
    // The edit text is kept: adding items to an empty editable combo would otherwise make the
    // first item its text.
    const QString text = Combo->currentText();
    const int index = Combo->currentIndex();
    Combo->addItems(items);
    Combo->setCurrentIndex(index);
    Combo->setEditText(text);
}

// ---- control events ----

void AdvSearch::Inp_Click(int Index)
{
    Inp_KeyPress(Index);
}

void AdvSearch::Inp_KeyPress(int Index)
{
    QComboBox *chosen = PlaceCombo(Index);
    if (!chosen)
        return;
    for (QComboBox *combo : {c_.TownComo, c_.CountryComo, c_.PostCodeComo})
        if (combo != chosen)
            EmptyCombo(combo);
    OneLostFocus();
}

void AdvSearch::Inp_LostFocus(int Index)
{
    if (QLineEdit *box = TextBox(Index)) {
        const QString text = QString(box->text()).remove(u'*').trimmed();
        if (!text.isEmpty() && text.size() < 3) {
            if (Index == 1) {
                QApplication::beep();
                KeepFocus(c_.Line1Cont);
                ShowTopWarning(QStringLiteral("Organisation must be longer.\r\nPlease be more specific!!!"));
            } else if (Index == 2) {
                ShowTopWarning(QStringLiteral("Please enter some of Road name!!!"));
            } else {
                ShowTopWarning(QStringLiteral("Street name must be longer.\r\nPlease be more specific!!!"));
            }
        }
    }
    OneLostFocus();
}

void AdvSearch::Inp_Keyup()
{
    OneLostFocus();
}

void AdvSearch::Inp_Validate(int Index, bool &Cancel)
{
    QComboBox *combo = PlaceCombo(Index);
    if (!combo)
        return;
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    const QString list = u',' + PlaceList(Index) + u',';
    if (!list.contains(u',' + text + u',')) {
        QApplication::beep();
        Cancel = true;
        ShowBottomWarning(QStringLiteral("Can only select values from the list!"));
    }
}

void AdvSearch::OneLostFocus()
{
    if (!addObj_)
        return;
    c_.RightTopSectionWarning2->hide();
    c_.RightBottomSectionWarning2->hide();
    bool incomplete = false;
    if (c_.Line1Cont->text().isEmpty() && c_.Line2Cont->text().isEmpty() && c_.Line3Cont->text().isEmpty()) {
        c_.RightTopSectionWarning2->setText(QStringLiteral("Enter some criteria!"));
        c_.RightTopSectionWarning2->show();
        incomplete = true;
    }
    if (c_.TownComo->currentText().isEmpty() && c_.CountryComo->currentText().isEmpty() &&
        c_.PostCodeComo->currentText().isEmpty()) {
        c_.RightBottomSectionWarning2->setText(QStringLiteral("Select one of these!"));
        c_.RightBottomSectionWarning2->show();
        incomplete = true;
    }
    QString summary;
    const QString andText = QStringLiteral(" AND ");
    const QString inText = QStringLiteral(" IN ");
    buildSummary(c_.Line1Cont->text(), QStringLiteral("Organisation"), summary, andText);
    buildSummary(c_.Line2Cont->text(), QStringLiteral("Building Name/No"), summary, andText);
    buildSummary(c_.Line3Cont->text(), QStringLiteral("Street/Road/Av"), summary, andText);
    buildSummary(c_.TownComo->currentText(), QStringLiteral("Town/City"), summary, inText);
    buildSummary(c_.CountryComo->currentText(), QStringLiteral("County"), summary, inText);
    buildSummary(c_.PostCodeComo->currentText(), QStringLiteral("Postcode"), summary, inText);
    c_.CriteriaLabel2->setText(summary);
    c_.ADVSearchFindButton2->setEnabled(!incomplete);
}

void AdvSearch::buildSummary(const QString &InputSoFar, const QString &FieldName, QString &Summary,
                             const QString &Seperator)
{
    QString t = UpperInvariant(InputSoFar) + u' ';
    QStringList exact;
    QStringList prefix;
    for (qsizetype blank = t.indexOf(u' '); blank > 0; blank = t.indexOf(u' ')) {
        const QString word = u'\'' + t.left(blank) + u'\'';
        (word.contains(u'*') ? prefix : exact) << word;
        t.remove(0, blank + 1);
    }
    if (exact.isEmpty() && prefix.isEmpty())
        return;
    QString clause = FieldName;
    if (!exact.isEmpty())
        clause += u'=' + exact.join(u',');
    if (!prefix.isEmpty())
        clause += QStringLiteral(" starts with ") + prefix.join(u',');
    if (!Summary.isEmpty())
        Summary += Seperator;
    Summary += clause + QStringLiteral("\r\n");
}

// ---- event forwarding ----

void AdvSearch::ConnectControlEvents()
{
    connect(c_.ClearError2, &QTimer::timeout, this, &AdvSearch::ClearErrorTimer_Tick);
    connect(c_.LoadCombos2, &QTimer::timeout, this, &AdvSearch::LoadTimer_Tick);
    for (int index = 4; index <= 6; ++index) {
        QComboBox *combo = PlaceCombo(index);
        connect(combo, &QComboBox::activated, this, [this, index] { Inp_Click(index); });
        // The type-ahead first; this object's filter, installed after it, sees each key before
        // it and runs Inp_KeyPress once the key has been handled.
        InstallComboAutoComplete(combo);
        Watch(combo, index);
        if (combo->lineEdit())
            Watch(combo->lineEdit(), index);
        Watch(combo->view(), index);
    }
    for (int index = 1; index <= 3; ++index)
        Watch(TextBox(index), index);
}

void AdvSearch::Watch(QObject *control, int index)
{
    watched_.insert(control, index);
    connect(control, &QObject::destroyed, this, [this, control] { watched_.remove(control); });
    control->installEventFilter(this);
}

int AdvSearch::ControlIndex(QObject *control) const
{
    return watched_.value(control, 0);
}

bool AdvSearch::eventFilter(QObject *watched, QEvent *event)
{
    const int index = ControlIndex(watched);
    if (index == 0)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // A typed character (keys without one are no key press of the place box).
        if (index >= 4 && !static_cast<QKeyEvent *>(event)->text().isEmpty())
            QTimer::singleShot(0, this, [this, index] { Inp_KeyPress(index); });
        break;
    case QEvent::KeyRelease:
        if (index <= 3)
            Inp_Keyup();
        break;
    case QEvent::FocusOut: {
        // Only the boxes themselves lose the focus; their edit lines and lists pass it on.
        if (watched != TextBox(index) && watched != PlaceCombo(index))
            break;
        // The place list's own pop-up takes the focus without leaving the box.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
            break;
        bool cancel = false;
        Inp_Validate(index, cancel);
        if (cancel) {
            KeepFocus(static_cast<QWidget *>(watched));
        } else {
            Inp_LostFocus(index);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the criteria panel ----

AdvSearchPanel::AdvSearchPanel(QWidget *parent) : QGroupBox(QStringLiteral("Advanced Search"), parent)
{
    // Two columns of criteria (caption, box) and a third for the standing warnings; the hints,
    // the summary, the transient warnings and the buttons take whole rows.
    auto *grid = new QGridLayout(this);
    grid->setVerticalSpacing(4);
    auto plain = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    auto red = [&plain](const QString &text) {
        QLabel *label = plain(text);
        label->setStyleSheet(QStringLiteral("color: red"));
        label->setWordWrap(true);
        return label;
    };
    auto hint = [&plain](const QString &text) {
        QLabel *label = plain(text);
        label->setWordWrap(true);
        return label;
    };
    const QStringList names = {QStringLiteral("Organisation Name"), QStringLiteral("Building Name/No"),
                               QStringLiteral("Street/Road/Av")};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(plain(names.at(i)), i, 0);
        Lines[i] = new QLineEdit(this);
        grid->addWidget(Lines[i], i, 1);
    }
    auto makeCombo = [this] {
        auto *combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
        return combo;
    };
    RightTopSectionWarning = red(QStringLiteral("Enter some criteria!"));
    grid->addWidget(RightTopSectionWarning, 0, 2);
    grid->addWidget(hint(QStringLiteral("RD, CL and AV are all valid abbreviations ")), 3, 0, 1, 3);
    grid->addWidget(hint(QStringLiteral("Use whole distinctive words; a word ending in \"*\" "
                                        "matches every word that begins with it.")),
                    4, 0, 1, 3);
    grid->addWidget(plain(QStringLiteral("And one of ...")), 5, 0);
    InpTownComb = makeCombo();
    InpCountiesComb = makeCombo();
    InpPostcodeComb = makeCombo();
    const QStringList places = {QStringLiteral("Town"), QStringLiteral("County"), QStringLiteral("Postcode area")};
    QComboBox *combos[] = {InpTownComb, InpCountiesComb, InpPostcodeComb};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(plain(places.at(i)), 6 + i, 0);
        grid->addWidget(combos[i], 6 + i, 1);
    }
    RightBottomSectionWarning = red(QStringLiteral("Select one of these!"));
    grid->addWidget(RightBottomSectionWarning, 6, 2);
    // The summary has a line for each criterion.
    CriteriaLabel = hint(QStringLiteral("Summary"));
    CriteriaLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CriteriaLabel->setMinimumHeight(3 * CriteriaLabel->fontMetrics().lineSpacing());
    grid->addWidget(CriteriaLabel, 9, 0, 1, 3);
    TopWarning = red(QString());
    BottomWarning = red(QString());
    TopWarning->hide();
    BottomWarning->hide();
    grid->addWidget(TopWarning, 10, 0, 1, 3);
    grid->addWidget(BottomWarning, 11, 0, 1, 3);
    grid->setRowStretch(12, 1);
    ADVSearchFindButton = new QPushButton(QStringLiteral("&Find"), this);
    Command10 = new QPushButton(QStringLiteral("Clear"), this);
    Command11 = new QPushButton(QStringLiteral("&Cancel"), this);
    ADVSearchLoadNewLists = new QPushButton(QStringLiteral("Download Updated Lists"), this);
    ADVSearchLoadNewLists->hide();
    Label14 = plain(QStringLiteral("Help?"));
    Label14->setCursor(Qt::PointingHandCursor);
    auto *buttons = new QHBoxLayout;
    // A gap between the buttons, whatever the style's spacing (some styles give none).
    buttons->setSpacing(6);
    buttons->addWidget(ADVSearchFindButton);
    buttons->addWidget(Command10);
    buttons->addWidget(Command11);
    buttons->addStretch(1);
    grid->addLayout(buttons, 13, 0, 1, 3);
    // The download button comes and goes; the help link keeps its place.
    auto *lists = new QHBoxLayout;
    lists->addWidget(ADVSearchLoadNewLists);
    lists->addStretch(1);
    lists->addWidget(Label14);
    grid->addLayout(lists, 14, 0, 1, 3);
    grid->setColumnStretch(1, 1);
}

AdvSearchControls AdvSearchPanel::Controls(QTreeWidget *AdvResultsTree, QTimer *ClearError,
                                           QTimer *LoadCombos, QLabel *UnderResults)
{
    AdvSearchControls c;
    c.Line1Cont = Lines[0];
    c.Line2Cont = Lines[1];
    c.Line3Cont = Lines[2];
    c.TownComo = InpTownComb;
    c.CountryComo = InpCountiesComb;
    c.PostCodeComo = InpPostcodeComb;
    c.CriteriaLabel2 = CriteriaLabel;
    c.RightTopSectionWarning2 = RightTopSectionWarning;
    c.RightBottomSectionWarning2 = RightBottomSectionWarning;
    c.TopWarning2 = TopWarning;
    c.BottomWarning2 = BottomWarning;
    c.ADVSearchLoadNewLists2 = ADVSearchLoadNewLists;
    c.ADVSearchFindButton2 = ADVSearchFindButton;
    c.ClearError2 = ClearError;
    c.LoadCombos2 = LoadCombos;
    c.AdvResultsTree2 = AdvResultsTree;
    c.Frame1 = this;
    c.LableUnderResultsList2 = UnderResults;
    c.ImageListForTree2 = AdvSearchNodeImages();
    return c;
}

} // namespace korval::advsearch
