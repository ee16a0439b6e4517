#include "delivery/keyscript.h"

#include "common/text.h"

#include "delivery/definitions.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace korval {

namespace {

using x11::KeyEvent;
using x11::KeyEventList;
using x11::KeyboardLayout;

struct KeyNames {
    QHash<QString, int> codes;
    QSet<QString> extended;
};

const KeyNames &KeyNameTable()
{
    static const KeyNames table = [] {
        KeyNames t;
        auto add = [&t](int code, const char *name, bool ext) {
            t.codes.insert(QString::fromLatin1(name), code);
            if (ext)
                t.extended.insert(QString::fromLatin1(name));
        };
        add(8, "BACKSPACE", false);
        add(8, "BS", false);
        add(8, "BKSP", false);
        add(19, "BREAK", true);
        add(20, "CAPSLOCK", false);
        add(46, "DELETE", true);
        add(46, "DEL", true);
        add(40, "DOWN", true);
        add(35, "END", true);
        add(13, "ENTER", false);
        add(27, "ESC", false);
        add(47, "HELP", false);
        add(36, "HOME", true);
        add(45, "INS", true);
        add(45, "INSERT", true);
        add(37, "LEFT", true);
        add(144, "NUMLOCK", true);
        add(34, "PGDN", true);
        add(33, "PGUP", true);
        add(19, "PAUSE", false);
        add(42, "PRINT", true);
        add(44, "PRTSC", true);
        add(44, "PRTSCN", true);
        add(44, "PRINTSCRN", true);
        add(44, "PRINTSCREEN", true);
        add(39, "RIGHT", true);
        add(145, "SCROLLLOCK", false);
        add(41, "SELECT", false);
        add(9, "TAB", false);
        add(38, "UP", true);
        for (int i = 1; i <= 16; ++i)
            add(111 + i, QStringLiteral("F%1").arg(i).toLatin1().constData(), false);
        return t;
    }();
    return table;
}

// The count of a brace key: rounded half to even, below 1 gives 1, bounded above.
int BraceCount(const QString &text)
{
    const double value = std::nearbyint(LeadingNumber(text));  // default rounding: half to even
    if (!(value >= 1))
        return 1;
    if (value > kMaxBraceCount)
        return kMaxBraceCount;
    return static_cast<int>(value);
}

int HiByte(std::int16_t w) { return (static_cast<std::uint16_t>(w) >> 8) & 0xFF; }
int LoByte(std::int16_t w) { return static_cast<std::uint16_t>(w) & 0xFF; }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

class Parser {
public:
    Parser(const QString &script, const KeyboardLayout &layout) : text_(script), layout_(layout)
    {
        capsOn_ = layout_.IsCapsLockOn();
    }

    KeyEventList Run()
    {
        while (position_ < text_.size() && !tooLong_)
            ParseNextToken();
        if (tooLong_)
            events_.clear();
        return std::move(events_);
    }

    bool TooLong() const { return tooLong_; }

private:
    const QString &text_;
    const KeyboardLayout &layout_;
    KeyEventList events_;
    int position_ = 0;  // 1-based index of the last character consumed
    int held_ = 0;      // 1 Shift, 2 Ctrl, 4 Alt
    bool capsOn_ = false;
    bool tooLong_ = false;

    // Every event goes through here: past the bound the script is refused, not cut.
    void Push(const KeyEvent &e)
    {
        if (events_.size() >= static_cast<size_t>(kMaxScriptKeyEvents)) {
            tooLong_ = true;
            return;
        }
        events_.push_back(e);
    }

    char16_t At(int pos) const { return text_[pos - 1].unicode(); }

    void ParseNextToken()
    {
        ++position_;
        if (position_ > text_.size())
            return;  // a modifier at the very end: no token
        const char16_t c = At(position_);
        if (c == u'+' || c == u'^' || c == u'%')
            AddModifierGroup(c);
        else if (c == u'(')
            AddGroup();
        else if (c == u'{')
            AddBraceKey();
        else
            AddCharacter(c);
    }

    void AddModifierGroup(char16_t c)
    {
        if (position_ >= text_.size())
            return;  // nothing follows: the modifier is not pressed at all
        const int code = c == u'+' ? x11::kVkShift : c == u'^' ? x11::kVkControl : x11::kVkAlt;
        const int bit = c == u'+' ? 1 : c == u'^' ? 2 : 4;
        AddModifierKey(code, true);
        held_ |= bit;
        ParseNextToken();
        AddModifierKey(code, false);
        held_ &= ~bit;
    }

    void AddGroup()
    {
        const int e = text_.indexOf(u')', position_ - 1) + 1;  // 1-based, 0 when none
        if (e <= position_ + 1)
            return;  // unclosed, or "()": the "(" is dropped
        for (int i = position_ + 1; i < e && !tooLong_; ++i)
            AddCharacter(At(i));
        position_ = e;
    }

    void AddBraceKey()
    {
        const int from = position_ + 2;  // 1-based start of the search for "}"
        const int e = from <= text_.size() ? text_.indexOf(u'}', from - 1) + 1 : 0;
        if (e == 0)
            return;  // no closing brace: the "{" is dropped
        const QString inner = text_.mid(position_, e - position_ - 1);
        position_ = e;
        const QStringList parts = inner.split(u' ');
        const int count = parts.size() > 1 ? BraceCount(parts[1]) : 1;
        const QString name = parts[0];
        const int code = GetKeyCode(name);
        if (code != 0) {
            const bool extended = IsExtendedKey(name);
            for (int i = 0; i < count && !tooLong_; ++i)
                AddKeyStroke(code, false, false, extended, false);
            return;
        }
        // inner is never empty: the search for "}" starts behind its first character.
        const char16_t first = inner[0].unicode();
        const std::int16_t key = layout_.VkKeyScan(first);
        if (key == -1) {
            // The layout has no key for it: typed as the character itself.
            for (int i = 0; i < count; ++i)
                AddUnicodeChar(first);
            return;
        }
        const bool needShift = HiByte(key) & 1;
        const bool needAltGr = (HiByte(key) & 6) != 0;
        for (int i = 0; i < count; ++i)
            AddKeyStroke(LoByte(key), true, needShift, false, needAltGr);
    }

    void AddCharacter(char16_t c)
    {
        const auto u = static_cast<std::int16_t>(c);
        if (u < 0 || u >= 256) {
            AddUnicodeChar(c);
            return;
        }
        if (c == u'~') {
            AddKeyStroke(13, false, false, false, false);
            return;
        }
        const std::int16_t key = layout_.VkKeyScan(c);
        if (key == -1) {
            AddUnicodeChar(c);
            return;
        }
        bool needShift = HiByte(key) & 1;
        if (capsOn_ && (IsAsciiLetter(c) || layout_.CapsLockChangesCase(c)))
            needShift = !needShift;
        const bool needAltGr = (HiByte(key) & 6) != 0;
        AddKeyStroke(LoByte(key), true, needShift, false, needAltGr);
    }

    void AddKeyStroke(int code, bool layoutKey, bool needShift, bool extended, bool needAltGr)
    {
        const bool shiftHeld = held_ & 1;
        if (!shiftHeld && needShift)
            AddModifierKey(x11::kVkShift, true);
        if (needAltGr)
            AddModifierKey(x11::kVkAltGr, true);
        KeyEvent down;
        down.kind = KeyEvent::KeyDown;
        down.layoutKey = layoutKey;
        down.extended = extended;
        down.code = code;
        Push(down);
        KeyEvent up;
        up.kind = KeyEvent::KeyUp;
        up.layoutKey = layoutKey;
        up.code = code;
        up.scan = layout_.MapVirtualKey(code, layoutKey);
        Push(up);
        if (needAltGr)
            AddModifierKey(x11::kVkAltGr, false);
        if (!shiftHeld && needShift)
            AddModifierKey(x11::kVkShift, false);
    }

    void AddUnicodeChar(char16_t unit)
    {
        KeyEvent e;
        e.kind = KeyEvent::UnicodeDown;
        e.code = unit;
        Push(e);
        e.kind = KeyEvent::UnicodeUp;
        Push(e);
    }

    void AddModifierKey(int code, bool down)
    {
        KeyEvent e;
        e.kind = down ? KeyEvent::ModifierDown : KeyEvent::ModifierUp;
        e.code = code;
        Push(e);
    }
};

} // namespace

int GetKeyCode(const QString &name)
{
    return KeyNameTable().codes.value(name.toUpper(), 0);
}

bool IsExtendedKey(const QString &name)
{
    return KeyNameTable().extended.contains(name.toUpper());
}

x11::KeyEventList ParseKeyScript(const QString &script, const x11::KeyboardLayout &layout,
                                 bool *tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (script.isEmpty())
        return {};
    Parser parser(script, layout);
    x11::KeyEventList events = parser.Run();
    if (tooLong)
        *tooLong = parser.TooLong();
    return events;
}

QString EscapeKeyScriptText(const QString &text)
{
    static const QString special = QStringLiteral("+^%~(){}");
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (special.contains(c)) {
            out += u'{';
            out += c;
            out += u'}';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace korval
