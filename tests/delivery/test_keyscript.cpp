// The key-script parser on two fake keyboard layouts: a US layout and a German one, whose
// "@", "{", "}" and "~" need AltGr.
#include "delivery/keyscript.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

using korval::ParseKeyScript;
using korval::x11::KeyEvent;
using korval::x11::KeyEventList;
using korval::x11::KeyboardLayout;

namespace {

constexpr int kShift = 0x100;
constexpr int kAltGr = 0x600;  // Ctrl and Alt, as a layout reports AltGr

class FakeLayout : public KeyboardLayout {
public:
    explicit FakeLayout(bool german) : german_(german)
    {
        for (char16_t c = u'a'; c <= u'z'; ++c) {
            keys_.insert(c, c - u'a' + u'A');
            keys_.insert(c - u'a' + u'A', (c - u'a' + u'A') | kShift);
        }
        for (char16_t c = u'0'; c <= u'9'; ++c)
            keys_.insert(c, c);
        keys_.insert(u' ', 0x20);
        keys_.insert(u'.', 0xBE);
        keys_.insert(u',', 0xBC);
        keys_.insert(u'-', 0xBD);
        keys_.insert(u'\r', 0x0D);
        if (!german) {
            const char16_t shifted[] = u")!@#$%^&*(";
            for (int i = 0; i < 10; ++i)
                keys_.insert(shifted[i], (u'0' + i) | kShift);
            keys_.insert(u'=', 0xBB);
            keys_.insert(u'+', 0xBB | kShift);
            keys_.insert(u'`', 0xC0);
            keys_.insert(u'~', 0xC0 | kShift);
            keys_.insert(u'[', 0xDB);
            keys_.insert(u'{', 0xDB | kShift);
            keys_.insert(u']', 0xDD);
            keys_.insert(u'}', 0xDD | kShift);
        } else {
            keys_.insert(u'!', u'1' | kShift);
            keys_.insert(u'"', u'2' | kShift);
            keys_.insert(u'\u00a7', u'3' | kShift);  // section sign
            keys_.insert(u'%', u'5' | kShift);
            keys_.insert(u'(', u'8' | kShift);
            keys_.insert(u')', u'9' | kShift);
            keys_.insert(u'+', 0xBB);
            keys_.insert(u'~', 0xBB | kAltGr);
            keys_.insert(u'@', u'Q' | kAltGr);
            keys_.insert(u'{', u'7' | kAltGr);
            keys_.insert(u'}', u'0' | kAltGr);
            keys_.insert(u'^', 0xDC);
            keys_.insert(u'\u00e4', 0xDE);              // a umlaut
            keys_.insert(u'\u00c4', 0xDE | kShift);
        }
    }
    std::int16_t VkKeyScan(char16_t c) const override
    {
        return static_cast<std::int16_t>(keys_.value(c, -1));
    }
    int MapVirtualKey(int code, bool layoutKey) const override
    {
        return code + (layoutKey ? 0x1000 : 0x2000);
    }
    bool IsCapsLockOn() const override { return caps; }
    bool CapsLockChangesCase(char16_t c) const override
    {
        return german_ && (c == u'\u00e4' || c == u'\u00c4');
    }
    bool caps = false;

private:
    bool german_;
    QHash<char16_t, int> keys_;
};

// The events as a short text: "S+"/"S-" Shift, "C", "A", "G" (AltGr) likewise; a key stroke
// (down and its up) "k:41" for a layout key, "v:13" for a named key ("v:37e" extended); a
// Unicode pair "u:20ac". Anything else shows as "?".
QString Describe(const KeyEventList &events, const KeyboardLayout &layout)
{
    QStringList out;
    for (size_t i = 0; i < events.size(); ++i) {
        const KeyEvent &e = events[i];
        const char mod = e.code == korval::x11::kVkShift     ? 'S'
                         : e.code == korval::x11::kVkControl ? 'C'
                         : e.code == korval::x11::kVkAlt     ? 'A'
                         : e.code == korval::x11::kVkAltGr   ? 'G'
                                                             : '?';
        switch (e.kind) {
        case KeyEvent::ModifierDown: out << QStringLiteral("%1+").arg(mod); break;
        case KeyEvent::ModifierUp: out << QStringLiteral("%1-").arg(mod); break;
        case KeyEvent::KeyDown: {
            const bool pairs = i + 1 < events.size() && events[i + 1].kind == KeyEvent::KeyUp
                               && events[i + 1].code == e.code
                               && events[i + 1].layoutKey == e.layoutKey
                               && !events[i + 1].extended
                               && events[i + 1].scan == layout.MapVirtualKey(e.code, e.layoutKey);
            if (!pairs) {
                out << QStringLiteral("?");
                break;
            }
            QString t = e.layoutKey ? QStringLiteral("k:%1").arg(e.code, 0, 16)
                                    : QStringLiteral("v:%1").arg(e.code);
            if (e.extended)
                t += u'e';
            out << t;
            ++i;
            break;
        }
        case KeyEvent::UnicodeDown:
            if (i + 1 < events.size() && events[i + 1].kind == KeyEvent::UnicodeUp
                && events[i + 1].code == e.code) {
                out << QStringLiteral("u:%1").arg(e.code, 0, 16);
                ++i;
            } else {
                out << QStringLiteral("?");
            }
            break;
        default: out << QStringLiteral("?"); break;
        }
    }
    return out.join(u' ');
}

struct Case {
    const char *what;
    bool german;
    bool caps;
    const char16_t *script;
    const char *expected;
};

const Case kCases[] = {
    {"empty script", false, false, u"", ""},
    {"tilde is Enter", false, false, u"~", "v:13"},
    {"tilde in braces is the tilde key", false, false, u"{~}", "S+ k:c0 S-"},
    {"plain letters", false, false, u"ab", "k:41 k:42"},
    {"capital takes Shift from the layout", false, false, u"A", "S+ k:41 S-"},
    {"Shift over one token only", false, false, u"+abc", "S+ k:41 S- k:42 k:43"},
    {"Shift over a group", false, false, u"+(abc)", "S+ k:41 k:42 k:43 S-"},
    {"plus in a group is a plus sign", false, false, u"(a+b)", "k:41 S+ k:bb S- k:42"},
    {"group keeps tilde as Enter", false, false, u"(a~)", "k:41 v:13"},
    {"brace in a group is a character", false, false, u"({)", "S+ k:db S-"},
    {"Shift and Ctrl over one character", false, false, u"+^a", "S+ C+ k:41 C- S-"},
    {"held Shift is not pressed again", false, false, u"+A", "S+ k:41 S-"},
    {"Ctrl v paste", false, false, u"^v", "C+ k:56 C-"},
    {"Alt over a named key", false, false, u"%{F4}", "A+ v:115 A-"},
    {"caps lock: capital without Shift", false, true, u"A", "k:41"},
    {"caps lock: small letter with Shift", false, true, u"a", "S+ k:41 S-"},
    {"caps lock: small letter in braces not corrected", false, true, u"{a}", "k:41"},
    {"caps lock: digits untouched", false, true, u"1!", "k:31 S+ k:31 S-"},
    {"caps lock: umlaut corrected on its layout", true, true, u"\u00e4", "S+ k:de S-"},
    {"TAB count 3", false, false, u"{TAB 3}", "v:9 v:9 v:9"},
    {"TAB count 0 is one", false, false, u"{TAB 0}", "v:9"},
    {"TAB count not a number is one", false, false, u"{TAB x}", "v:9"},
    {"TAB negative count is one", false, false, u"{TAB -4}", "v:9"},
    {"TAB count 2.5 rounds to even", false, false, u"{TAB 2.5}", "v:9 v:9"},
    {"TAB count 3.5 rounds to even", false, false, u"{TAB 3.5}", "v:9 v:9 v:9 v:9"},
    {"count with trailing text", false, false, u"{TAB 2x 7}", "v:9 v:9"},
    {"count with an exponent", false, false, u"{TAB 2e0}", "v:9 v:9"},
    {"names without case", false, false, u"{tab}{Tab}{TAB}", "v:9 v:9 v:9"},
    {"LEFT is extended", false, false, u"{LEFT}{left 2}", "v:37e v:37e v:37e"},
    {"BREAK extended, PAUSE not", false, false, u"{BREAK}{PAUSE}", "v:19e v:19"},
    {"F16 and BKSP", false, false, u"{F16}{BKSP}", "v:127 v:8"},
    {"unknown name types its first character", false, false, u"{xyz}", "k:58"},
    {"unknown name with a count", false, false, u"{- 3}", "k:bd k:bd k:bd"},
    {"close brace in braces", false, false, u"{}}", "S+ k:dd S-"},
    {"open brace in braces", false, false, u"{{}", "S+ k:db S-"},
    {"unclosed brace is dropped", false, false, u"{ab", "k:41 k:42"},
    {"unclosed group is dropped", false, false, u"(ab", "k:41 k:42"},
    {"empty group types a parenthesis", false, false, u"()", "S+ k:30 S-"},
    {"euro sign is Unicode", false, false, u"\u20ac", "u:20ac"},
    {"euro sign is Unicode on its layout too", true, false, u"\u20ac", "u:20ac"},
    {"pound sign missing from the layout", false, false, u"\u00a3", "u:a3"},
    {"missing character in braces", false, false, u"{\u00a3 2}", "u:a3 u:a3"},
    {"surrogate pair gives two units", false, false, u"\U0001F600", "u:d83d u:de00"},
    {"AltGr for at sign", true, false, u"@", "G+ k:51 G-"},
    {"AltGr in braces", true, false, u"{{}{}}", "G+ k:37 G- G+ k:30 G-"},
    {"AltGr under held Shift", true, false, u"+@", "S+ G+ k:51 G- S-"},
    {"tilde in braces with AltGr", true, false, u"{~}", "G+ k:bb G-"},
    {"plus without Shift on German", true, false, u"(+)", "k:bb"},
    {"modifier at the end gives nothing", false, false, u"a+", "k:41"},
    {"modifier before an unclosed brace", false, false, u"+{a", "S+ S- k:41"},
};

TEST(KeyScript, CasesOnFakeLayouts)
{
    for (const Case &c : kCases) {
        FakeLayout layout(c.german);
        layout.caps = c.caps;
        const KeyEventList events = ParseKeyScript(QString::fromUtf16(c.script), layout);
        EXPECT_EQ(Describe(events, layout).toStdString(), c.expected) << c.what;
    }
}

TEST(KeyScript, BraceCountIsBounded)
{
    FakeLayout layout(false);
    const KeyEventList events = ParseKeyScript(QStringLiteral("{TAB 5000}"), layout);
    EXPECT_EQ(events.size(), size_t(2 * korval::kMaxBraceCount));
    const KeyEventList huge = ParseKeyScript(QStringLiteral("{a 1e300}"), layout);
    EXPECT_EQ(huge.size(), size_t(2 * korval::kMaxBraceCount));
}

TEST(KeyScript, ModifiersAlwaysReleased)
{
    FakeLayout layout(true);
    for (const char16_t *script : {u"+^%(a{b}c)", u"+(", u"^{", u"%+^", u"+(@{@ 3}\u20ac)"}) {
        int held[256] = {};
        for (const KeyEvent &e : ParseKeyScript(QString::fromUtf16(script), layout)) {
            if (e.kind == KeyEvent::ModifierDown)
                ++held[e.code];
            if (e.kind == KeyEvent::ModifierUp)
                --held[e.code];
            ASSERT_GE(held[e.code & 0xFF], 0);
        }
        for (int h : held)
            EXPECT_EQ(h, 0) << QString::fromUtf16(script).toStdString();
    }
}

// Typing decides on the first reading of a script, before the target is active, whether it
// gives any key at all; the layout must not change that answer.
TEST(KeyScript, WhetherAScriptGivesKeysDoesNotDependOnTheLayout)
{
    struct NoKeys : KeyboardLayout {
        std::int16_t VkKeyScan(char16_t) const override { return -1; }
        int MapVirtualKey(int, bool) const override { return 0; }
        bool IsCapsLockOn() const override { return false; }
        bool CapsLockChangesCase(char16_t) const override { return false; }
    } none;
    FakeLayout us(false);
    FakeLayout de(true);
    for (const char16_t *script : {u"", u"{", u"(", u"+", u"a+", u"{x", u"()", u"{}}", u"+{",
                                   u"\u00a3", u"{TAB}", u"~"}) {
        const QString text = QString::fromUtf16(script);
        const bool empty = ParseKeyScript(text, none).empty();
        EXPECT_EQ(ParseKeyScript(text, us).empty(), empty) << text.toStdString();
        EXPECT_EQ(ParseKeyScript(text, de).empty(), empty) << text.toStdString();
    }
}

// The whole key-name table: every name with its code and extended flag, in any case.
TEST(KeyScript, KeyNameTable)
{
    struct Row {
        const char *name;
        int code;
        bool extended;
    };
    const Row rows[] = {
        {"BACKSPACE", 8, false}, {"BS", 8, false},        {"BKSP", 8, false},
        {"BREAK", 19, true},     {"CAPSLOCK", 20, false}, {"DELETE", 46, true},
        {"DEL", 46, true},       {"DOWN", 40, true},      {"END", 35, true},
        {"ENTER", 13, false},    {"ESC", 27, false},      {"HELP", 47, false},
        {"HOME", 36, true},      {"INS", 45, true},       {"INSERT", 45, true},
        {"LEFT", 37, true},      {"NUMLOCK", 144, true},  {"PGDN", 34, true},
        {"PGUP", 33, true},      {"PAUSE", 19, false},    {"PRINT", 42, true},
        {"PRTSC", 44, true},     {"PRTSCN", 44, true},    {"PRINTSCRN", 44, true},
        {"PRINTSCREEN", 44, true}, {"RIGHT", 39, true},   {"SCROLLLOCK", 145, false},
        {"SELECT", 41, false},   {"TAB", 9, false},       {"UP", 38, true},
        {"F1", 112, false},      {"F2", 113, false},      {"F3", 114, false},
        {"F4", 115, false},      {"F5", 116, false},      {"F6", 117, false},
        {"F7", 118, false},      {"F8", 119, false},      {"F9", 120, false},
        {"F10", 121, false},     {"F11", 122, false},     {"F12", 123, false},
        {"F13", 124, false},     {"F14", 125, false},     {"F15", 126, false},
        {"F16", 127, false},
    };
    ASSERT_EQ(std::size(rows), size_t(46));
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        SCOPED_TRACE(row.name);
        for (const QString &spelling : {name, name.toLower(), name.left(1) + name.mid(1).toLower()}) {
            EXPECT_EQ(korval::GetKeyCode(spelling), row.code);
            EXPECT_EQ(korval::IsExtendedKey(spelling), row.extended);
        }
    }
    for (const char *absent : {"F17", "F0", "SPACE", "nothing", ""}) {
        EXPECT_EQ(korval::GetKeyCode(QString::fromLatin1(absent)), 0) << absent;
        EXPECT_FALSE(korval::IsExtendedKey(QString::fromLatin1(absent))) << absent;
    }
}

// A whole script has a bound of its own: many bounded brace keys together are refused as a
// whole, not cut short.
TEST(KeyScript, WholeScriptIsBounded)
{
    FakeLayout layout(false);
    struct Case {
        QString script;
        bool tooLong;
        size_t events;
    };
    const Case cases[] = {
        {QStringLiteral("{TAB 1000}").repeated(1600), true, 0},
        {QStringLiteral("{TAB 1000}").repeated(10), false, size_t(korval::kMaxScriptKeyEvents)},
        {QStringLiteral("{TAB 1000}").repeated(10) + u'a', true, 0},
        // A long group of shifted characters: four events each.
        {u'(' + QStringLiteral("A").repeated(korval::kMaxScriptKeyEvents / 4) + u')', false,
         size_t(korval::kMaxScriptKeyEvents)},
        {u'(' + QStringLiteral("A").repeated(korval::kMaxScriptKeyEvents) + u')', true, 0},
        {QStringLiteral("+") + QString(korval::kMaxScriptKeyEvents, u'x'), true, 0},
    };
    for (const Case &c : cases) {
        bool tooLong = !c.tooLong;
        const KeyEventList events = ParseKeyScript(c.script, layout, &tooLong);
        EXPECT_EQ(tooLong, c.tooLong) << c.script.left(40).toStdString();
        EXPECT_EQ(events.size(), c.events) << c.script.left(40).toStdString();
    }
}

TEST(KeyScript, EscapedTextTypesItself)
{
    FakeLayout layout(false);
    const QString value = QStringLiteral("5+6 (Flat ~2) {x} 100% ^");
    const QString escaped = korval::EscapeKeyScriptText(value);
    EXPECT_EQ(escaped, QStringLiteral("5{+}6 {(}Flat {~}2{)} {{}x{}} 100{%} {^}"));
    // Each character typed once through the layout, with only the Shift it needs.
    KeyEventList plain;
    for (QChar c : value) {
        const KeyEventList one = ParseKeyScript(QStringLiteral("{%1}").arg(c), layout);
        plain.insert(plain.end(), one.begin(), one.end());
    }
    EXPECT_EQ(ParseKeyScript(escaped, layout), plain);
}

} // namespace
