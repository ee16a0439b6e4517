// The editor's inputs and one definition: a stored definition shown in the inputs
// (loadSettings, FillinButtions) and the inputs stored back as a description, a WindowDef and
// a 75-field Def (GetButtonDefs, SaveIfNeedBe).
#include "delivery/frmeditsettings.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "delivery/editsettings_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace korval {

namespace {

QString TakeField(QString &D)
{
    return GetField(D, true, QStringLiteral(","));
}

// The two parts of a "|"-separated pair: the part before the first "|" and the rest up to the
// next one; a text without "|" is all second part.
void SplitPair(QString N, QString &first, QString &second)
{
    first = GetField(N, true, QStringLiteral("|"));
    N += u'|';
    second = GetField(N, true, QStringLiteral("|"));
}

// One part of a "|"-separated pair as stored: a "|" of its own would move the parts.
QString PairPart(const QString &text)
{
    QString part = text;
    return part.remove(u'|');
}

const QString CommaText = QStringLiteral(",");

} // namespace

void frmEditSettings::loadSettings(int Index, bool CalledFromCopy)
{
    if (!CalledFromCopy || InpDesc->text().left(8) == u"User Def")
        InpDesc->setText(defs_.GetDecription(Index));

    InpAppTitle->setEditText(QStringLiteral("A:Application Title Starts with"));
    for (QComboBox *c : {InpCond1, InpCond2, InpPadWith1, InpPadWith2})
        c->setEditText(QString());
    for (QLineEdit *e : {InpCond1Text, InpCond2Text, InpStartTitle, InpUKName, InpUSName,
                         InpBut1Desc[0], InpBut1Desc[1], InpBut1Start[0], InpBut1Start[1],
                         InpBut1End[0], InpBut1End[1]})
        e->clear();
    for (int r = 0; r < FieldRowCount; ++r) {
        InpPlayBefore[size_t(r)]->setEditText(QString());
        Combo1[size_t(r)]->setEditText(QString());
        InpButtonOrder[size_t(r)]->setEditText(NotUsedText);
        Check1[size_t(r)]->setChecked(false);
    }
    InpSpeed2->setEditText(QStringLiteral("Each Key"));
    for (QCheckBox *c : {InpUpperCase, InpClickOnBar, InpDoNotOfferClipboard})
        c->setChecked(false);

    const QString stored = defs_.GetWindowDef(Index);
    QString W = stored + CommaText;
    if (stored.startsWith(u'='))
        InpAppTitle->setEditText(QStringLiteral("A:Application Title Starts with"));
    else if (stored.startsWith(u'+'))
        InpAppTitle->setEditText(QStringLiteral("A:Application title contains"));
    else if (stored.startsWith(u'>'))
        InpAppTitle->setEditText(QStringLiteral("B:Applications running must contain"));

    // Token 1.
    QString title = TakeField(W);
    if (!title.isEmpty())
        title.remove(0, 1);
    InpStartTitle->setText(title);

    // Token 2: the code and the text up to its first ",".
    QString command, parm;
    InpCond1->setEditText(InterfaceDefClass::GetCommandAndParmForCombo(W, command, parm));
    if (!parm.isEmpty()) {
        QString rest = parm + CommaText;
        InpCond1Text->setText(GetField(rest, false, CommaText));
    }
    TakeField(W);

    // Token 3: everything left, less the comma added above (tokens beyond it stay joined).
    if (W.isEmpty()) {
        InpCond2->setEditText(QString());
        InpCond2Text->clear();
    } else {
        InpCond2->setEditText(InterfaceDefClass::GetCommandAndParmForCombo(W, command, parm));
        if (!parm.isEmpty())
            InpCond2Text->setText(parm.left(parm.size() - 1));
    }

    QString D = defs_.GetDef(Index) + CommaText;
    FillinButtions(D);
    NoteShownOrders();
    DefChangedFlg = false;
}

void frmEditSettings::FillinButtions(QString &D)
{
    InpBut1Desc[0]->setText(TakeField(D));
    InpBut1Desc[1]->setText(TakeField(D));
    InpSpeed2->setEditText(MethodTextFromCode(TakeField(D)));
    for (QLineEdit *e : {InpBut1Start[0], InpBut1End[0], InpBut1Start[1], InpBut1End[1]}) {
        QString keys = TakeField(D);
        e->setText(ReplaceSymbols(keys));
    }

    const QString O = TakeField(D);
    if (O.contains(u'1'))
        InpUpperCase->setChecked(true);
    if (!O.isEmpty()) {
        InpClickOnBar->setChecked(O.contains(u'C'));
        InpDoNotOfferClipboard->setChecked(O.contains(u'B'));
    }
    Combo2->setEditText(QString());
    for (const char *digit : {"2", "3", "4", "5", "6"})
        if (O.contains(QLatin1StringView(digit)))
            Combo2->setEditText(RearrangementText(QString::fromLatin1(digit)));

    const QString N = TakeField(D);
    if (!N.isEmpty()) {
        QString uk, us;
        SplitPair(N, uk, us);
        InpUKName->setText(uk);
        InpUSName->setText(us);
    }
    QString P = TakeField(D);
    if (!P.isEmpty()) {
        QString pad1, pad2;
        SplitPair(ReplaceSymbols(P), pad1, pad2);
        InpPadWith1->setEditText(pad1);
        InpPadWith2->setEditText(pad2);
    }
    TakeField(D);

    keptGroups_[0].clear();
    keptGroups_[1].clear();
    bool anyGroup = false;
    ReadGroups(D, 0, anyGroup);
    ReadGroups(D, 1, anyGroup);
    if (!anyGroup) {
        D = DefinitionTemplate;
        ReadGroups(D, 0, anyGroup);
        ReadGroups(D, 1, anyGroup);
    }
    SetInpPadWithVisible();
}

void frmEditSettings::ReadGroups(QString &D, int button, bool &anyGroup)
{
    for (int position = 1; position <= 8; ++position) {
        QString before = TakeField(D);
        const QString onlyIfData = TakeField(D);
        const QString name = TakeField(D);
        QString after = TakeField(D);
        if (name.isEmpty())
            continue;
        anyGroup = true;
        const int row = button == 0 ? GetFieldNumber(name) : GetFieldNumber2(name);
        if (row < 0) {
            // A field name the editor has no row for: kept as it is, in its position.
            keptGroups_[size_t(button)].push_back(
                {position, before + CommaText + onlyIfData + CommaText + name + CommaText + after
                               + CommaText});
            continue;
        }
        const auto r = size_t(row);
        InpPlayBefore[r]->setEditText(ReplaceSymbols(before));
        InpButtonOrder[r]->setEditText(QString::number(position));
        if (onlyIfData == u"1")
            Check1[r]->setChecked(true);
        Combo1[r]->setEditText(ReplaceSymbols(after));
    }
}

void frmEditSettings::SetInpPadWithVisible()
{
    bool pad1 = false, pad2 = false;
    for (int r : {0, 1, 2, 3, 4, 5, 7})
        pad1 = pad1 || Check1[size_t(r)]->isChecked();
    for (int r : {8, 10, 11, 12, 13, 14, 15})
        pad2 = pad2 || Check1[size_t(r)]->isChecked();
    InpPadWith1->setVisible(pad1);
    LabelPadWith1->setVisible(pad1);
    InpPadWith2->setVisible(pad2);
    LabelPadWith2->setVisible(pad2);
}

QString frmEditSettings::GetButtonDefs()
{
    QString def;
    const auto add = [&](const QString &field) { def += field + CommaText; };
    add(CleanText(InpBut1Desc[0]->text()));
    add(CleanText(InpBut1Desc[1]->text()));
    add(QString::number(MethodCodeFromText(InpSpeed2->currentText())));
    for (QLineEdit *e : {InpBut1Start[0], InpBut1End[0], InpBut1Start[1], InpBut1End[1]}) {
        QString keys = CleanText(e->text());
        add(ReplaceSymbols2(keys));
    }
    add(QString::number(InpUpperCase->isChecked() ? 1 : 0)
        + (InpClickOnBar->isChecked() ? QStringLiteral("C") : QString())
        + (InpDoNotOfferClipboard->isChecked() ? QStringLiteral("B") : QString())
        + RearrangementDigit(Combo2->currentText()));
    QString names = CleanText(PairPart(InpUKName->text()) + u'|' + PairPart(InpUSName->text()));
    add(ReplaceSymbols2(names));
    QString pads = CleanText(PairPart(InpPadWith1->currentText()) + u'|'
                             + PairPart(InpPadWith2->currentText()));
    add(ReplaceSymbols2(pads));
    add(QString());
    def += ButtonGroups(0);
    def += ButtonGroups(1);
    return def;
}

QString frmEditSettings::ButtonGroups(int button)
{
    std::array<QString, 8> groups;
    std::array<bool, 8> taken{};
    const auto rows = ButtonRows(button);
    for (int position = 1; position <= 8; ++position) {
        // One row per position: the first row holding it (the play order keeps them distinct).
        for (int r : rows) {
            if (InpButtonOrder[size_t(r)]->currentText() != QString::number(position))
                continue;
            QString before = InpPlayBefore[size_t(r)]->currentText();
            QString after = Combo1[size_t(r)]->currentText();
            groups[size_t(position - 1)] = CleanText(ReplaceSymbols2(before)) + CommaText
                                         + QString::number(Check1[size_t(r)]->isChecked() ? 1 : 0)
                                         + CommaText + GetFieldName(r) + CommaText
                                         + CleanText(ReplaceSymbols2(after)) + CommaText;
            taken[size_t(position - 1)] = true;
            break;
        }
    }
    // Groups without a row go back to their own position, else to the next free one.
    for (const KeptGroup &kept : keptGroups_[size_t(button)]) {
        int p = kept.position - 1;
        while (p < 8 && taken[size_t(p)])
            ++p;
        if (p >= 8) {
            for (p = 0; p < 8 && taken[size_t(p)]; ++p) {
            }
        }
        if (p >= 8) {
            LogError(QStringLiteral("Definition group without a row dropped: no free position"),
                     button + 1);
            continue;
        }
        groups[size_t(p)] = kept.fields;
        taken[size_t(p)] = true;
    }
    QString text;
    for (int p = 0; p < 8; ++p)
        text += taken[size_t(p)] ? groups[size_t(p)] : QStringLiteral(",,,,");
    return text;
}

void frmEditSettings::SaveIfNeedBe(bool SendDefNow)
{
    SettlePlayOrders();
    if (!DefChangedFlg)
        return;
    const QString caption = windowTitle();
    setWindowTitle(QStringLiteral("Saving..."));
    const int x = CurrentUserSlot;

    QString description = CleanText(InpDesc->text());
    if (description.isEmpty())
        description = QStringLiteral("User Defined ") + QString::number(x + 1);

    QString windowDef = CleanText(UpperInvariant(InpStartTitle->text())) + CommaText
                      + InterfaceDefClass::GetCommandFromCombo(InpCond1->currentText())
                      + CleanText(UpperInvariant(InpCond1Text->text()));
    const QString type = InpAppTitle->currentText();
    if (type == u"A:Application Title Starts with")
        windowDef.prepend(u'=');
    else if (type == u"A:Application title contains")
        windowDef.prepend(u'+');
    else if (type == u"B:Applications running must contain")
        windowDef.prepend(u'>');
    if (!InpCond2->currentText().isEmpty())
        windowDef += CommaText + InterfaceDefClass::GetCommandFromCombo(InpCond2->currentText())
                   + CleanText(UpperInvariant(InpCond2Text->text()));

    defs_.SaveDefinitions(x, description, windowDef, GetButtonDefs());
    defs_.SendToServerFlag(x);
    if (SendDefNow)
        defs_.SendToServerIfNeedBe(x, QStringLiteral("Not tested"), QString(), false);
    UpdateListValues(QString());
    setWindowTitle(caption);
    if (!WriteUserDefinitions())
        return;
    DefChangedFlg = false;
}

bool frmEditSettings::WriteUserDefinitions()
{
    if (defs_.SaveUserDefined())
        return true;
    // Kept in the store's memory (and used from now on), also through "Close": the next
    // save that succeeds writes them.
    LogError(QStringLiteral("User definitions could not be written"), defs_.UserDefinitionsPath());
    TopMsgBox(QStringLiteral("Your definitions could not be saved to ") + defs_.UserDefinitionsPath()
                  + QStringLiteral(". They are kept until the program ends; please check the "
                                   "folder and save again."),
              vbExclamation);
    return false;
}

void frmEditSettings::UpdateListValues(const QString &text)
{
    RefillingListFlg = true;
    const int selected = List1->currentRow();
    List1->clear();
    for (int slot = 0; slot < InterfaceDefClass::UserSlotCount; ++slot)
        List1->addItem(!text.isEmpty() && slot == selected ? text : defs_.GetDecription(slot));
    List1->setCurrentRow(selected);
    RefillingListFlg = false;
}

} // namespace korval
