#include "delivery/hotkey.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "platform/x11/hotkeys.h"

#include <QFile>

namespace korval {

namespace {

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A Boolean value of the file: "True"/"False" in any case, or a number (0 is False).
bool ReadFlag(const QString &text, bool &value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        return false;
    value = number != 0;
    return true;
}

// The number at the start of a text, as a key code; false when it starts with none.
bool LeadingKeyCode(const QString &text, int &code)
{
    const QString t = text.trimmed();
    int i = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    if (i == 0)
        return false;
    bool ok = false;
    code = t.left(i).toInt(&ok);
    return ok && code > 0 && code < 65536;
}

// "HotKey.xml" holds seven short lines; a larger file is damaged.
constexpr qint64 MaxHotKeyFileBytes = 16 * 1024;

} // namespace

bool zHotKey::IsHotKeyPunctuation(QChar c)
{
    // The other characters' codes are the codes of other keys (33 to 47 the cursor and
    // editing keys, 91 to 96 the Windows keys and NumKey0, 123 to 126 F12 to F15, and the
    // codes above 127 modifiers and keys of their own), so they cannot stand for themselves.
    return c >= u':' && c <= u'@';
}

void zHotKey::SetControl(x11::GlobalHotKeys *service, int id)
{
    service_ = service;
    id_ = id;
}

QString zHotKey::FilePath()
{
    return JoinPath(ProgramFolder(), HotKeyFileName);
}

x11::HotKeyCombination zHotKey::Combination() const
{
    x11::HotKeyCombination key;
    int code = 0;
    key.virtualKey = LeadingKeyCode(KeyMain, code) ? code : 0;
    key.shift = KeyShift;
    key.ctrl = KeyCtrl;
    key.alt = KeyAlt;
    key.win = KeyWin;
    return key;
}

bool zHotKey::IsFixedHotKey(const x11::HotKeyCombination &key)
{
    const x11::HotKeyCombination ctrlF12{123, false, true, false, false};
    const x11::HotKeyCombination winG{'G', false, false, false, true};
    return key == ctrlF12 || key == winG;
}

void zHotKey::LoadAndSetHotKey()
{
    if (FileExists(FilePath()))
        load();
    else
        ResetActualKey();
}

void zHotKey::reset()
{
    QFile::remove(FilePath());
    ResetActualKey();
}

void zHotKey::SetDefaults()
{
    KeyShift = false;
    KeyAlt = false;
    KeyWin = true;
    KeyCtrl = false;
    KeyMain = QStringLiteral("83");
}

void zHotKey::ResetActualKey()
{
    SetDefaults();
    SetActualKey();
    Keep();
}

void zHotKey::Keep()
{
    kept_ = {KeyShift, KeyAlt, KeyWin, KeyCtrl, KeyMain};
}

bool zHotKey::SetActualKey(bool quiet)
{
    lastError_.clear();
    const x11::HotKeyCombination key = Combination();
    if (key.virtualKey == 0)
        lastError_ = QStringLiteral("The hot key has no key code (\"%1\"); it was not set.").arg(KeyMain);
    else if (IsFixedHotKey(key))
        lastError_ = QStringLiteral("%1 is a fixed hot key of the program and cannot be your "
                                    "hot key.").arg(x11::HotKeyText(key));
    else if (service_)
        service_->SetHotKey(id_, key, &lastError_);
    if (lastError_.isEmpty())
        return true;
    LogError(lastError_);
    // A key code that is no number leaves the key as it was, without a message.
    if (!quiet && key.virtualKey != 0)
        TopMsgBox(lastError_, vbExclamation);
    return false;
}

bool zHotKey::load()
{
    QString text;
    if (!ReadBoundedTextFile(FilePath(), MaxHotKeyFileBytes, text)) {
        LogError(QStringLiteral("HotKey.xml is damaged (too large or unreadable); the hot key is "
                                "Windows + S"),
                 FilePath());
        ResetActualKey();
        return true;
    }
    bool flag = false;
    if (ReadFlag(GetBetweenTags(QStringLiteral("<KeyShift>"), text, QStringLiteral("</KeyShift>")), flag))
        KeyShift = flag;
    if (ReadFlag(GetBetweenTags(QStringLiteral("<KeyAlt>"), text, QStringLiteral("</KeyAlt>")), flag))
        KeyAlt = flag;
    if (ReadFlag(GetBetweenTags(QStringLiteral("<KeyWin>"), text, QStringLiteral("</KeyWin>")), flag))
        KeyWin = flag;
    if (ReadFlag(GetBetweenTags(QStringLiteral("<KeyCtrl>"), text, QStringLiteral("</KeyCtrl>")), flag))
        KeyCtrl = flag;
    KeyMain = GetBetweenTags(QStringLiteral("<KeyMain>"), text, QStringLiteral("</KeyMain>"));
    // No key code (no tags, no number, the file cut short before the end tag): the file is
    // damaged, and the user keeps a working key, the design key.
    int code = 0;
    if (!text.contains(QStringLiteral("</KeyMain>")) || !LeadingKeyCode(KeyMain, code)) {
        LogError(QStringLiteral("HotKey.xml is damaged (no key code in KeyMain); the hot key is "
                                "Windows + S"),
                 FilePath());
        SetDefaults();
    }
    SetActualKey();
    Keep();
    return true;
}

bool zHotKey::Save()
{
    const QString crlf = QStringLiteral("\r\n");
    const QString text = QStringLiteral("<data>") + crlf
                         + QStringLiteral("   <KeyShift>") + Flag(KeyShift) + QStringLiteral("</KeyShift>") + crlf
                         + QStringLiteral("   <KeyAlt>") + Flag(KeyAlt) + QStringLiteral("</KeyAlt>") + crlf
                         + QStringLiteral("   <KeyWin>") + Flag(KeyWin) + QStringLiteral("</KeyWin>") + crlf
                         + QStringLiteral("   <KeyCtrl>") + Flag(KeyCtrl) + QStringLiteral("</KeyCtrl>") + crlf
                         + QStringLiteral("   <KeyMain>") + KeyMain + QStringLiteral("</KeyMain>") + crlf
                         + QStringLiteral("</data>") + crlf;
    // The new key is programmed first: a key that cannot be set (another program holds it)
    // leaves the old key working and the old file in place.
    if (!SetActualKey(true)) {
        KeyShift = kept_.KeyShift;
        KeyAlt = kept_.KeyAlt;
        KeyWin = kept_.KeyWin;
        KeyCtrl = kept_.KeyCtrl;
        KeyMain = kept_.KeyMain;
        lastError_ += QStringLiteral(" Your hot key stays %1.").arg(x11::HotKeyText(Combination()));
        TopMsgBox(lastError_, vbExclamation);
        return false;
    }
    if (!WriteTextFile(FilePath(), text)) {
        lastError_ = QStringLiteral("The hot key %1 works now, but it could not be saved to %2; "
                                    "it is lost when the program ends.")
                         .arg(x11::HotKeyText(Combination()), FilePath());
        LogError(lastError_);
        TopMsgBox(lastError_, vbExclamation);
        return false;
    }
    Keep();
    return true;
}

QVariant zHotKey::TranslateHotFromCombo(const QVariant &comboValue)
{
    const QString raw = comboValue.toString();
    // A lone blank is the space bar, not an empty choice.
    if (raw == u" ")
        return QVariant(static_cast<qint16>(32));
    const QString text = raw.trimmed();
    if (text.size() == 1) {
        const QChar c = text[0].toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || IsHotKeyPunctuation(c))
            return QVariant(static_cast<qint16>(c.unicode()));
        return {};
    }
    const QString upper = text.toUpper();
    for (int i = 1; i <= 12; ++i)
        if (upper == QStringLiteral("F%1").arg(i))
            return QVariant(static_cast<qint16>(111 + i));
    for (int i = 0; i <= 9; ++i)
        if (upper == QStringLiteral("NUMKEY%1").arg(i))
            return QVariant(static_cast<qint16>(96 + i));
    return {};
}

QString zHotKey::TranslateComboFromKey(int key)
{
    if (key == 0)
        return QStringLiteral("S");
    if (key >= 96 && key <= 105)
        return QStringLiteral("NumKey%1").arg(key - 96);
    if (key >= 112 && key <= 123)
        return QStringLiteral("F%1").arg(key - 111);
    return QString(Cp1252Char(key & 0xFF));
}

} // namespace korval
