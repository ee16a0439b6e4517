// The paste script player: types the chosen address into the application in front as the
// current definition says, field group by field group, with the pauses of its method.
//
// The pause unit S is also the method: 0 and 5 build the whole address into one piece, 7
// collects it for the clipboard, 21 and 61 type values one character at a time, 22 and 62
// paste each value through the clipboard, and every other value sends each piece whole.
// Address values are data: where one goes through a KeyScript, every character with a
// meaning there is put in braces. The definition's key texts are KeyScripts.
#include "delivery/definitions.h"

#include "common/files.h"
#include "common/text.h"
#include "delivery/delivery_target.h"
#include "delivery/keyscript.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace korval {

namespace {

const QString Comma = QStringLiteral(",");
const QString EmptyValueKeys = QStringLiteral(" {BACKSPACE}");

bool IsPerCharacter(int S)
{
    return S == 21 || S == 61;
}

bool IsPerValueClipboard(int S)
{
    return S == 22 || S == 62;
}

bool IsOnePiece(int S)
{
    return S == 0 || S == 5;
}

bool FlagSet(const QString &flag)
{
    return flag.startsWith(u'1');
}

// The player's own tokens in a key text of the definition.
QString KeyText(QString keys, int S)
{
    keys.replace(QStringLiteral("{comma}"), Comma);
    keys.replace(QStringLiteral("{space}"), QStringLiteral(" "));
    if (S == MethodAllOnClipboard) {
        keys.replace(QStringLiteral("{enter}"), QStringLiteral("\n"));  // the desktop's line end
        keys.replace(QStringLiteral("{tab}"), QStringLiteral("\t"));
    }
    return keys;
}

// The part of a "a|b" text before the bar (all of it when there is none) or after it.
QString BarPart(const QString &text, bool second)
{
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return second ? QString() : text;
    return second ? text.mid(bar + 1) : text.left(bar);
}

// The method and pause unit of field 3: its number, bounded, with the editor's short codes
// 1 to 4 mapped onto their pause units.
int MethodUnit(const QString &field)
{
    double value = LeadingNumber(field);
    if (!std::isfinite(value))
        value = 0;
    value = std::clamp(value, -1.0e6, 1.0e6);
    const int S = int(std::lround(value));
    switch (S) {
    case 1: return 21;
    case 2: return 61;
    case 3: return 22;
    case 4: return 62;
    default: return S;
    }
}

// Blank lines move down into the following values: five or six passes over the pairs.
void Squash(std::initializer_list<std::pair<QString *, QString *>> pairs, int passes)
{
    for (int pass = 0; pass < passes; ++pass)
        for (const auto &[first, second] : pairs)
            if (first->isEmpty()) {
                *first = *second;
                second->clear();
            }
}

} // namespace

QString InterfaceDefClass::CleanValue(const QString &value)
{
    return BlankControlChars(value);
}

void InterfaceDefClass::Pause(double ms)
{
    if (!m_target || !(ms > 0))
        return;
    m_target->Pause(std::min(ms, MaxPauseMs));
}

void InterfaceDefClass::Keys(const QString &script)
{
    if (!m_target || script.isEmpty())
        return;
    m_target->SendKeyString(script);
    // The play-back goes on with its next step; the user is told afterwards that keys are
    // missing (the first reason is the one shown).
    const QString error = m_target->KeysError();
    if (!error.isEmpty() && PlayError.isEmpty())
        PlayError = QStringLiteral("Not all of the address could be typed: ") + error;
}

void InterfaceDefClass::Messages()
{
    if (m_target)
        m_target->ProcessMessages();
}

void InterfaceDefClass::SendEachKey(const QString &Text, int WaitForLength, int)
{
    const int S = WaitForLength;
    if (IsPerValueClipboard(S)) {
        // A text that could not be offered is not pasted: the paste keys would fetch what the
        // clipboard held before, the value of another field.
        if (!m_target || !m_target->PutClipboardText(Text))
            return;
        Messages();
        Pause(S / 3.0);
        Keys(QStringLiteral("^v"));
        Messages();
        // The application fetches the text while it handles the paste keys; the next value
        // may go on the clipboard only once it has.
        m_target->WaitClipboardFetched(ClipboardFetchTimeoutMs);
        Pause(S / 3.0);
        return;
    }
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // A character beyond the basic plane is two code units, typed as one.
        const qsizetype units =
            Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        Keys(EscapeKeyScriptText(Text.mid(i, units)));
        i += units - 1;
        Messages();
        Pause(S / 3.0);
    }
}

void InterfaceDefClass::PlayGroup(const QString &value, bool valueIsKeyScript,
                                  const QString &before, const QString &flag,
                                  const QString &after, int S, const QString &AllUpper,
                                  int &DateLinesMissed, QString &ClipBoardContents)
{
    if (FlagSet(flag) && value.isEmpty()) {
        ++DateLinesMissed;
        return;
    }
    if (!before.isEmpty()) {
        const QString keys = KeyText(before, S);
        if (S == MethodAllOnClipboard) {
            ClipBoardContents += keys;
        } else {
            Keys(keys);
            Pause(S / 3.0);
        }
    }
    if (!value.isEmpty()) {
        const QString data = AllUpper == u"1" ? UpperInvariant(value) : value;
        if (S == MethodAllOnClipboard) {
            ClipBoardContents += data;
        } else if (valueIsKeyScript) {
            Keys(KeyText(value, S));
            Messages();
        } else if (IsPerCharacter(S) || IsPerValueClipboard(S)) {
            SendEachKey(data, S);
        } else {
            Keys(EscapeKeyScriptText(data));
            Messages();
        }
        Pause(S);
    } else if (S != MethodAllOnClipboard) {
        Keys(EmptyValueKeys);
        Messages();
        Pause(S);
    }
    if (!after.isEmpty()) {
        const QString keys = KeyText(after, S);
        if (S == MethodAllOnClipboard) {
            ClipBoardContents += keys;
        } else {
            Keys(keys);
            Messages();
        }
        Pause(S);
    }
}

void InterfaceDefClass::PlayCommand(const QString &DataToPaste, const QString &p1,
                                    const QString &p2, const QString &, const QString &p4,
                                    int WaitForLength, const QString &AllUpper,
                                    int &DateLinesMissed, QString &ClipBoardContents)
{
    PlayGroup(DataToPaste, false, p1, p2, p4, WaitForLength, AllUpper, DateLinesMissed,
              ClipBoardContents);
}

QString InterfaceDefClass::PasteInOneProcess(const QString &DataToPaste, const QString &p1,
                                             const QString &p2, const QString &,
                                             const QString &p4, int WaitForLength,
                                             const QString &AllUpper, int &DateLinesMissed)
{
    if (FlagSet(p2) && DataToPaste.isEmpty()) {
        ++DateLinesMissed;
        return QString();
    }
    QString value = EmptyValueKeys;
    if (!DataToPaste.isEmpty()) {
        value = AllUpper == u"1" ? UpperInvariant(DataToPaste) : DataToPaste;
        // Method 0 sends the joined text as a KeyScript; method 5 pastes it as it stands.
        if (WaitForLength == MethodPasteInOneField)
            value = EscapeKeyScriptText(value);
    }
    return p1 + value + p4;
}

void InterfaceDefClass::PadOutBlankLines(const QString &DateLinesMissedMoveToNext,
                                         int WaitForLength, const QString &PadOutIfContainsDateBut,
                                         int &DateLinesMissed)
{
    const QString &pad = PadOutIfContainsDateBut;
    if (!pad.isEmpty()) {
        // At most one pad per group of a button.
        const int times = std::min(DateLinesMissed, 2 * DefGroupsPerButton);
        for (int i = 0; i < times; ++i) {
            // The pad takes the place of a value, with the last after keys behind it; being a
            // key text of the definition it is played as a key script. Method 7 collects it
            // into nothing.
            int noneMissed = 0;
            QString collected;
            PlayGroup(pad, true, QString(), QString(), DateLinesMissedMoveToNext, WaitForLength,
                      QString(), noneMissed, collected);
        }
    }
    DateLinesMissed = 0;
}

void InterfaceDefClass::SendDataToDOS(const QString &t)
{
    // Terminals here have no system menu: the text goes on the clipboard and the terminal's
    // own paste keys fetch it. A text that could not be offered is not pasted.
    if (!m_target || !m_target->PutClipboardText(t))
        return;
    Messages();
    Pause(100);
    Keys(TerminalPasteKeys);
    Messages();
    m_target->WaitClipboardFetched(ClipboardFetchTimeoutMs);
    Pause(100);
}

void InterfaceDefClass::ClickIntoApplication(int S)
{
    if (!m_target)
        return;
    if (!m_match.ClickIntoFieldFlg) {
        m_target->MouseMoveAndClick(m_captured.ForegroundLeft + 50, m_captured.ForegroundTop + 10,
                                    true);
        return;
    }
    // Into the field that showed the marker. (A console's menu icon has no counterpart in a
    // terminal here, so method 5 clicks into the field as well, with its 100 ms pauses.)
    const double pause = S == MethodPasteIntoDosWindow ? 100 : S;
    Messages();
    Pause(pause);
    Messages();
    m_target->MouseMoveAndClick(m_captured.FocusFieldLeft + 15, m_captured.FocusFieldTop + 8, true);
    Pause(pause);
    m_target->MouseMoveAndClick(m_captured.FocusFieldLeft - 20, m_captured.FocusFieldTop, false);
    Messages();
}

void InterfaceDefClass::PrepareKeys(int, const QStringList &values)
{
    m_prepareError.clear();
    if (!m_target)
        return;
    QString work = m_match.CurrentDefinition + Comma;
    QStringList fields;
    for (int i = 0; i < 8; ++i)
        fields << GetField(work, true, Comma);
    const int S = MethodUnit(fields.at(2));
    // The definition's key texts may all be typed; the values only where the method types
    // them (not collected for the clipboard, not pasted).
    QString text = m_match.CurrentDefinition;
    if (S != MethodAllOnClipboard && S != MethodPasteIntoDosWindow && !IsPerValueClipboard(S)) {
        const bool upper = fields.at(7).contains(u'1') || (m_isAllUpperCase && m_isAllUpperCase());
        for (const QString &value : values)
            text += CleanValue(upper ? UpperInvariant(value) : value);
    }
    if (!m_target->PrepareKeys(text))
        m_prepareError = m_target->KeysError();
}

void InterfaceDefClass::PlayCommandLine(int Index, QString &txtCompany, QString &txtLine1,
                                        QString &txtLine2, QString &txtLine3, QString &txtTown,
                                        QString &txtCounty, const QString &txtPostcode, bool,
                                        QString &CountryCode, bool &DoNotOfferClipboard,
                                        QString &ClipBoardContents)
{
    PlayError.clear();
    ClipBoardContents.clear();
    if (m_debugLogFlg && *m_debugLogFlg)
        WriteLog(QStringLiteral("debugLog"), QStringLiteral("PlayCommandLine:step1"),
                 {m_match.CurrentDefinition + Comma});

    QString work = m_match.CurrentDefinition + Comma;
    const auto next = [&work] { return GetField(work, true, Comma); };

    m_match.PasteTarget1 = next();
    m_match.PasteTarget2 = next();
    const int S = MethodUnit(next());
    const QString start1 = next();
    const QString end1 = next();
    const QString start2 = next();
    const QString end2 = next();
    const QString options = next();
    const bool button2 = Index == 2;

    // Values are single-line data: a control character would be typed as a key.
    for (QString *value : {&txtCompany, &txtLine1, &txtLine2, &txtLine3, &txtTown, &txtCounty})
        *value = CleanValue(*value);
    const QString postcode = CleanValue(txtPostcode);

    if (!m_target)
        return;
    struct PlayScope {
        DeliveryTarget *target;
        ~PlayScope() { target->PlayFinished(); }
    } scope{m_target};
    // The keyboard's preparation holds for this play-back only.
    const QString prepareError = std::exchange(m_prepareError, QString());
    if (m_match.FocusOutsidePage) {
        PlayError = FocusOutsidePageText;
        return;
    }
    if (!m_target->ActivateCapturedWindow()) {
        PlayError = QStringLiteral("The application could not be brought to the front again, "
                                   "so the address was not typed.");
        return;
    }
    if (!prepareError.isEmpty()) {
        PlayError = QStringLiteral("The address was not typed: ") + prepareError;
        return;
    }

    QString Upper;
    if (options.contains(u'1'))
        Upper = QStringLiteral("1");
    if (options.contains(u'C'))
        ClickIntoApplication(S);
    if (options.contains(u'B'))
        DoNotOfferClipboard = true;
    if (options.contains(u'2')) {
        if (txtLine2.isEmpty())
            txtLine2 = txtLine1;
        txtLine1.clear();
    }
    if (options.contains(u'3'))
        Squash({{&txtLine1, &txtLine2}, {&txtLine2, &txtLine3}, {&txtLine3, &txtTown},
                {&txtTown, &txtCounty}}, 5);
    if (options.contains(u'4'))
        Squash({{&txtLine1, &txtLine2}, {&txtLine2, &txtLine3}, {&txtLine3, &txtTown}}, 5);
    if (options.contains(u'5'))
        Squash({{&txtCompany, &txtLine1}, {&txtLine1, &txtLine2}, {&txtLine2, &txtLine3},
                {&txtLine3, &txtTown}, {&txtTown, &txtCounty}}, 6);
    if (options.contains(u'6'))
        Squash({{&txtCompany, &txtLine1}, {&txtLine1, &txtLine2}, {&txtLine2, &txtLine3},
                {&txtLine3, &txtTown}}, 6);
    if (m_isAllUpperCase && m_isAllUpperCase())
        Upper = QStringLiteral("1");

    const QString countries = next();
    if (!countries.isEmpty() && !BarPart(countries, false).isEmpty())
        CountryCode = BarPart(countries, false);
    const QString country = CleanValue(CountryCode);
    const QString pads = next();
    QString Pad;
    if (!pads.isEmpty())
        Pad = BarPart(pads, button2);
    next();  // reserved

    Pause(S);
    const QString &startKeys = button2 ? start2 : start1;
    if (!startKeys.isEmpty()) {
        Keys(startKeys);
        Messages();
        Pause(S);
    }
    if (button2)
        for (int i = 0; i < 4 * DefGroupsPerButton; ++i)
            next();

    int DateLinesMissed = 0;
    bool CompanyPlayed = false;
    bool PreviousFlagged = false;
    QString LastAfter;
    QString Joined;
    for (int group = 0; group < DefGroupsPerButton; ++group) {
        const QString before = next();
        const QString flag = next();
        const QString name = next();
        const QString after = next();
        if (!after.isEmpty())
            LastAfter = after;

        const QString key = UpperInvariant(name);
        const QString *value = nullptr;
        if (key == u"COMPANY")
            value = &txtCompany;
        else if (key == u"LINE1")
            value = &txtLine1;
        else if (key == u"LINE2")
            value = &txtLine2;
        else if (key == u"LINE3")
            value = &txtLine3;
        else if (key == u"TOWN" || key == u"CITY")
            value = &txtTown;
        else if (key == u"COUNTY" || key == u"STATE")
            value = &txtCounty;
        else if (key == u"POSTCODE" || key == u"ZIPCODE")
            value = &postcode;
        else if (key == u"COUNTRY")
            value = &country;

        if (IsOnePiece(S)) {
            if (value)
                Joined += PasteInOneProcess(*value, before, flag, name, after, S, Upper,
                                            DateLinesMissed);
        } else {
            if (value)
                PlayCommand(*value, before, flag, name, after, S, Upper, DateLinesMissed,
                            ClipBoardContents);
            if (!FlagSet(flag) && PreviousFlagged) {
                PadOutBlankLines(LastAfter, S, Pad, DateLinesMissed);
                PreviousFlagged = false;
            }
            if (FlagSet(flag))
                PreviousFlagged = true;
        }
        if (key == u"COMPANY")
            CompanyPlayed = true;
    }

    if (S == MethodPasteInOneField) {
        Joined.replace(QStringLiteral("{comma}"), Comma);
        Joined.replace(QStringLiteral("{space}"), QStringLiteral(" "));
        Joined.replace(QStringLiteral("{tab}"), QStringLiteral("\t"));
        Joined.replace(QStringLiteral("{enter}"), QStringLiteral("\r"));
        Keys(Joined);
    } else if (S == MethodPasteIntoDosWindow) {
        // On the clipboard with the desktop's line end; the terminal pastes it as Enter.
        Joined.replace(QStringLiteral("{Enter}"), QStringLiteral("\n"));
        Joined.replace(QStringLiteral("{enter}"), QStringLiteral("\n"));
        Joined.remove(QStringLiteral("{BACKSPACE}"));
        Joined.remove(QStringLiteral("{del}"));
        Joined.remove(QStringLiteral("{Del}"));
        SendDataToDOS(Joined);
    } else {
        PadOutBlankLines(LastAfter, S, Pad, DateLinesMissed);
        const QString &endKeys = button2 ? end2 : end1;
        if (!endKeys.isEmpty()) {
            Keys(endKeys);
            Messages();
            Pause(S);
        }
    }

    if (!txtCompany.isEmpty() && !CompanyPlayed)
        m_match.CompanyNotPasted = txtCompany;
}

} // namespace korval
