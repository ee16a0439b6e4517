// Key scripts typed for real into target programs in the test desktop: a terminal running
// the key recorder and the fixture form, on several keyboard layouts, with Caps Lock on and
// off, with characters the layout lacks and characters that need AltGr.
#include "delivery/definitions.h"
#include "delivery/keyscript.h"
#include "delivery/sendkeys.h"
#include "platform/x11/hotkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using korval::testing::ScopedLayout;
using korval::testing::TargetProgram;

namespace {

// An address with every kind of character: plain, shifted, key-script characters (typed in
// braces), AltGr ones on some layouts, and ones some layouts lack ("£" on us; "€" on us; "é"
// everywhere here; "ß", "ü" outside de).
const QString kValue = QString::fromUtf8(
    "Mr O'Neil-Smith, Flat 2B; 10 \"Hill\" St. #7 @home 50% (a+b) {c} ~d_e|f\\g/h? "
    "<x>=[y] `k` ^ & * $ £5 €7 café Straße über 😀");

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korval::SetKeyTarget(0);
        korval::SetSendKeysOptions({});
    }
    void TearDown() override
    {
        korval::testing::SetCapsLock(false);
        korval::SetKeyTarget(0);
    }
};

struct LayoutCase {
    const char *layout;
    bool caps;
};

TEST_F(KeysTest, AddressArrivesExactlyInTerminalAndForm)
{
    const LayoutCase cases[] = {{"us", false}, {"us", true}, {"gb", false}, {"gb", true},
                                {"de", false}, {"de", true}};
    const QString script = korval::EscapeKeyScriptText(kValue);
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.caps ? " caps on" : " caps off"));
        ScopedLayout layout(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout.Ok());
        ASSERT_TRUE(korval::testing::SetCapsLock(c.caps));

        auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder %1").arg(c.layout));
        ASSERT_TRUE(terminal);
        QString error;
        ASSERT_TRUE(korval::SendKeyString(script + QStringLiteral("~"), &error)) << error.toStdString();
        const QByteArray expected = kValue.toUtf8() + "\r";
        EXPECT_EQ(terminal->WaitForContents(expected).toStdString(), expected.toStdString());
        terminal.reset();

        auto form = TargetProgram::StartFixtureForm(QStringLiteral("Form %1").arg(c.layout));
        ASSERT_TRUE(form);
        ASSERT_TRUE(korval::SendKeyString(script + QStringLiteral("{TAB}+(second){TAB}third~"), &error))
            << error.toStdString();
        // Shift held over letters while Caps Lock is on gives small letters.
        const QByteArray lines = kValue.toUtf8() + (c.caps ? "\nsecond" : "\nSECOND")
                                 + "\nthird\nENTER 1\n";
        EXPECT_EQ(form->WaitForContents(lines).toStdString(), lines.toStdString());
    }
}

TEST_F(KeysTest, AltGrCharactersOnGermanLayout)
{
    ScopedLayout layout(QStringLiteral("de"));
    ASSERT_TRUE(layout.Ok());
    // "@" and "€" need AltGr on this layout: the layout reports them as Ctrl+Alt keys.
    const auto &keys = korval::x11::CurrentLayout();
    EXPECT_EQ((keys.VkKeyScan(u'@') >> 8) & 6, 6);
    EXPECT_NE(keys.VkKeyScan(u'@'), -1);
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder AltGr"));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(korval::SendKeyString(QString::fromUtf8("a@b€c{@ 2}{€ 2}")));
    const QByteArray expected = QString::fromUtf8("a@b€c@@€€").toUtf8();
    EXPECT_EQ(terminal->WaitForContents(expected).toStdString(), expected.toStdString());
    // Ctrl held over a letter is a control character, not the letter.
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("^a")));
    EXPECT_EQ(terminal->WaitForContents(expected + "\x01").toStdString(),
              (expected + "\x01").toStdString());
}

// More different characters the layout lacks than the spare keys hold (four on each): the
// keys go out in parts, and each part's change of the keys waits until the application has
// confirmed (EWMH ping) that it has read the keys before. A terminal that cannot confirm gets
// nothing at all, and the caller is told.
TEST_F(KeysTest, ManyCharactersTheLayoutLacks)
{
    QString value;
    for (char32_t cp = 0x0410; cp < 0x0410 + 160; ++cp)  // Cyrillic, and more
        value += QString::fromUcs4(&cp, 1);
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Form Cyrillic"));
    ASSERT_TRUE(form);
    QString error;
    ASSERT_TRUE(korval::SendKeyString(value + QStringLiteral("{TAB}") + value, &error)) << error.toStdString();
    const QByteArray expected = value.toUtf8() + "\n" + value.toUtf8() + "\n\nENTER 0\n";
    EXPECT_EQ(QString::fromUtf8(form->WaitForContents(expected, 10000)).toStdString(),
              QString::fromUtf8(expected).toStdString());
    form.reset();

    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder Cyrillic"));
    ASSERT_TRUE(terminal);
    EXPECT_FALSE(korval::SendKeyString(value, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("cannot confirm")), -1) << error.toStdString();
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("ok"), &error)) << error.toStdString();
    EXPECT_EQ(terminal->WaitForContents("ok").toStdString(), "ok");
}

// `count` different characters from `first` on, none of which the layouts of the test lack
// less than the others (each test takes characters of its own, so no spare key holds them yet).
QString CharactersFrom(char32_t first, int count)
{
    QString text;
    for (char32_t cp = first; cp < first + char32_t(count); ++cp)
        text += QString::fromUcs4(&cp, 1);
    return text;
}

// A window that takes a change of the keyboard mapping late (half a second after its notice,
// keys meanwhile read with the keymap it has) but answers pings in order: the keys that use a
// spare key wait until the window has confirmed the mapping.
TEST_F(KeysTest, AWindowThatTakesTheNewMappingLateGetsTheCharactersOnlyOnceItHasIt)
{
    korval::x11::RestoreSpareKeycodes();
    auto late = TargetProgram::StartKeymapTarget(QStringLiteral("Late keymap"), 500, 0);
    ASSERT_TRUE(late);
    const QString text = CharactersFrom(0x10A0, 6);  // Georgian capitals
    QString error;
    ASSERT_TRUE(korval::SendKeyString(text, &error)) << error.toStdString();
    EXPECT_EQ(QString::fromUtf8(late->WaitForContents(text.toUtf8())).toStdString(), text.toStdString());
}

// A window that takes part in the ping but does not answer within the bound (it takes the new
// mapping after longer than that): nothing is typed with keys it has not confirmed, the caller
// is told, and from then on the window counts as one that cannot confirm.
TEST_F(KeysTest, AWindowThatDoesNotConfirmTheMappingInTimeGetsNoKeysOfIt)
{
    korval::x11::RestoreSpareKeycodes();
    auto late = TargetProgram::StartKeymapTarget(QStringLiteral("Too late keymap"), 3000, 0);
    ASSERT_TRUE(late);
    QString error;
    EXPECT_FALSE(korval::SendKeyString(CharactersFrom(0x10D0, 6), &error));  // Georgian
    EXPECT_NE(error.indexOf(QStringLiteral("did not confirm")), -1) << error.toStdString();
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("ok"), &error)) << error.toStdString();
    EXPECT_EQ(late->WaitForContents("ok").toStdString(), "ok");
    // More different characters than the spare keys hold: refused at once.
    EXPECT_FALSE(korval::SendKeyString(CharactersFrom(0x5000, 160), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("cannot confirm")), -1) << error.toStdString();
}

// A window that handles every event late (300 ms, in order) and reads the keymap the server
// holds when it translates its first key after a change: a spare key is given another
// character only once that window has confirmed that it has handled the keys typed with it,
// within one delivery (more characters than the spare keys hold) and when the next delivery
// goes to another window.
TEST_F(KeysTest, ASpareKeyIsTakenBackOnlyOnceTheSlowWindowThatTypedWithItHasConfirmed)
{
    // Every spare key free and empty, whatever the tests before lent.
    korval::x11::RestoreSpareKeycodes();
    const QString many = CharactersFrom(0x4E00, 160);  // CJK ideographs
    {
        auto slow = TargetProgram::StartKeymapTarget(QStringLiteral("Slow window"), 0, 300);
        ASSERT_TRUE(slow);
        QString error;
        ASSERT_TRUE(korval::SendKeyString(many, &error)) << error.toStdString();
        EXPECT_EQ(QString::fromUtf8(slow->WaitForContents(many.toUtf8(), 20000)).toStdString(),
                  many.toStdString());
    }
    auto next = TargetProgram::StartKeymapTarget(QStringLiteral("Next window"), 0, 0);
    ASSERT_TRUE(next);
    // Late enough for the next delivery to come while its keys wait, soon enough for its
    // confirmation of the mapping to end well within the time a spare key is held.
    auto slow = TargetProgram::StartKeymapTarget(QStringLiteral("Slower window"), 0, 500);
    ASSERT_TRUE(slow);
    const QString few = CharactersFrom(0x0531, 3);  // Armenian capitals
    QString error;
    ASSERT_TRUE(korval::SendKeyString(few, &error)) << error.toStdString();
    // At once, while the slow window still holds those keys: every spare key is needed.
    ASSERT_TRUE(korval::x11::ActivateWindow(next->Window(), 5000));
    const QString others = CharactersFrom(0x4F00, 160);
    ASSERT_TRUE(korval::SendKeyString(others, &error)) << error.toStdString();
    EXPECT_EQ(QString::fromUtf8(slow->WaitForContents(few.toUtf8())).toStdString(), few.toStdString());
    EXPECT_EQ(QString::fromUtf8(next->WaitForContents(others.toUtf8(), 20000)).toStdString(),
              others.toStdString());
}

// Every code point an address may hold (every class: controls, format characters, letters
// of every script, private use, noncharacters, unassigned ones, all planes), as the player
// makes it key script, on layouts with and without AltGr: typed as a character on its key or
// as itself, never as a named key (Delete, BackSpace, Enter, Tab, Escape or any other), never
// with Ctrl or Alt held, and never on the key of Delete, BackSpace, Enter, Tab or Escape.
TEST_F(KeysTest, NoCharacterOfAnAddressIsEverPressedAsANamedKeyOrWithCtrlOrAlt)
{
    const int namedVirtualKeys[] = {8, 9, 13, 27, 46};  // BackSpace, Tab, Enter, Escape, Delete
    for (const char *name : {"us", "de"}) {
        SCOPED_TRACE(name);
        ScopedLayout layout(QString::fromLatin1(name));
        ASSERT_TRUE(layout.Ok());
        const korval::x11::KeyboardLayout &keys = korval::x11::CurrentLayout();
        std::set<int> namedKeys;
        for (int vk : namedVirtualKeys)
            namedKeys.insert(keys.MapVirtualKey(vk, false));
        int faults = 0;
        for (char32_t cp = 0; cp <= 0x10FFFF && faults < 10; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;  // halves of a pair, no characters
            const QString value = korval::InterfaceDefClass::CleanValue(QString::fromUcs4(&cp, 1));
            for (const korval::x11::KeyEvent &e : korval::ParseKeyScript(korval::EscapeKeyScriptText(value), keys)) {
                const bool named = e.kind == korval::x11::KeyEvent::KeyDown && !e.layoutKey;
                const bool onNamedKey = e.kind == korval::x11::KeyEvent::KeyDown && e.layoutKey
                                        && namedKeys.count(keys.MapVirtualKey(e.code, true));
                const bool ctrlOrAlt = e.kind == korval::x11::KeyEvent::ModifierDown
                                       && (e.code == korval::x11::kVkControl || e.code == korval::x11::kVkAlt);
                if (named || onNamedKey || ctrlOrAlt) {
                    ++faults;
                    ADD_FAILURE() << "U+" << QString::number(uint(cp), 16).toUpper().toStdString() << " gives key "
                                  << e.code << (named ? " (named)" : onNamedKey ? " (on a named key)" : " (Ctrl/Alt)");
                }
            }
        }
        EXPECT_EQ(faults, 0);
    }
}

TEST_F(KeysTest, HeldSuperDoesNotCombineWithTypedKeys)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Form Super"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("keydown"), QStringLiteral("Super_L")}));
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        QThread::msleep(400);
        released = true;
        korval::testing::RunTool(QStringLiteral("xdotool"),
                                 {QStringLiteral("keyup"), QStringLiteral("Super_L")});
    });
    QString error;
    const bool typed = korval::SendKeyString(QStringLiteral("abc"), &error);
    const bool wasReleased = released;
    releaser.join();
    EXPECT_TRUE(typed) << error.toStdString();
    EXPECT_TRUE(wasReleased);  // it waited for the user to let go
    EXPECT_EQ(form->WaitForContents("abc\n\n\nENTER 0\n").toStdString(), "abc\n\n\nENTER 0\n");

    // Held past the limit: nothing is typed, and the caller is told.
    korval::SendKeysOptions options;
    options.releaseTimeoutMs = 200;
    korval::SetSendKeysOptions(options);
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("keydown"), QStringLiteral("Super_L")}));
    EXPECT_FALSE(korval::SendKeyString(QStringLiteral("xyz"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A script that gives no key does not wait for the user at all.
    EXPECT_TRUE(korval::SendKeyString(QStringLiteral("{"), &error)) << error.toStdString();
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("keyup"), QStringLiteral("Super_L")}));
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("d")));
    EXPECT_EQ(form->WaitForContents("abcd\n\n\nENTER 0\n").toStdString(), "abcd\n\n\nENTER 0\n");
}

TEST_F(KeysTest, KeysGoToTheCapturedWindowOnly)
{
    auto first = TargetProgram::StartFixtureForm(QStringLiteral("Form Captured"));
    ASSERT_TRUE(first);
    auto second = TargetProgram::StartFixtureForm(QStringLiteral("Form Other"));
    ASSERT_TRUE(second);
    ASSERT_EQ(korval::x11::ActiveWindow(), second->Window());

    korval::SetKeyTarget(first->Window());
    QString error;
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("to the first"), &error)) << error.toStdString();
    EXPECT_EQ(first->WaitForContents("to the first\n\n\nENTER 0\n").toStdString(),
              "to the first\n\n\nENTER 0\n");

    // A window that cannot be activated (it is gone): nothing is typed anywhere.
    const std::uint64_t gone = first->Window();
    first.reset();
    ASSERT_TRUE(korval::x11::ActivateWindow(second->Window()));
    korval::SendKeysOptions options;
    options.activateTimeoutMs = 300;
    korval::SetSendKeysOptions(options);
    korval::SetKeyTarget(gone);
    EXPECT_FALSE(korval::SendKeyString(QStringLiteral("lost"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(korval::LastSendKeysError(), error);
    EXPECT_TRUE(korval::SendKeyString(QStringLiteral("+")));  // no key: nothing to activate for
    EXPECT_EQ(korval::LastSendKeysError(), QString());
    korval::SetKeyTarget(0);
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("here")));
    EXPECT_EQ(second->WaitForContents("here\n\n\nENTER 0\n").toStdString(), "here\n\n\nENTER 0\n");
}

// xev as a recorder of key events: the keysym of every key pressed in its window, in order.
class KeyEventRecorder {
public:
    explicit KeyEventRecorder(const QString &title)
    {
        process_.start(QStringLiteral("stdbuf"),
                       {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-name"), title,
                        QStringLiteral("-event"), QStringLiteral("keyboard")});
        if (!process_.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            const std::uint64_t active = korval::x11::ActiveWindow();
            if (active != 0 && korval::x11::WindowTitle(active) == title) {
                ready_ = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~KeyEventRecorder()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool Ready() const { return ready_; }

    // The keysym names pressed so far; waits at most timeoutMs for `count` of them.
    QStringList Pressed(int count, int timeoutMs = 5000)
    {
        static const QRegularExpression keysym(QStringLiteral("\\(keysym 0x[0-9a-f]+, ([^)]+)\\)"));
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            process_.waitForReadyRead(50);
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            QStringList names;
            const QStringList events = output_.split(QStringLiteral("\n\n"));
            for (const QString &event : events) {
                if (!event.startsWith(QStringLiteral("KeyPress event")))
                    continue;
                const auto m = keysym.match(event);
                if (m.hasMatch())
                    names << m.captured(1);
            }
            if (names.size() >= count || timer.elapsed() >= timeoutMs)
                return names;
        }
    }

private:
    QProcess process_;
    QString output_;
    bool ready_ = false;
};

// Every name of the key-name table arrives as its key, also where the keyboard has no key
// for it (F13 to F16, Select); lock keys are pressed twice so that their state stays.
TEST_F(KeysTest, EveryKeyNameArrives)
{
    struct Name {
        const char *name;
        const char *keysym;
    };
    const Name names[] = {
        {"BACKSPACE", "BackSpace"}, {"BS", "BackSpace"},     {"BKSP", "BackSpace"},
        {"BREAK", "Pause"},         {"CAPSLOCK", "Caps_Lock"}, {"CAPSLOCK", "Caps_Lock"},
        {"DELETE", "Delete"},       {"DEL", "Delete"},       {"DOWN", "Down"},
        {"END", "End"},             {"ENTER", "Return"},     {"ESC", "Escape"},
        {"HELP", "Help"},           {"HOME", "Home"},        {"INS", "Insert"},
        {"INSERT", "Insert"},       {"LEFT", "Left"},        {"NUMLOCK", "Num_Lock"},
        {"NUMLOCK", "Num_Lock"},    {"PGDN", "Next"},        {"PGUP", "Prior"},
        {"PAUSE", "Pause"},         {"PRINT", "Print"},      {"PRTSC", "Print"},
        {"PRTSCN", "Print"},        {"PRINTSCRN", "Print"},  {"PRINTSCREEN", "Print"},
        {"RIGHT", "Right"},         {"SCROLLLOCK", "Scroll_Lock"}, {"SCROLLLOCK", "Scroll_Lock"},
        {"SELECT", "Select"},       {"TAB", "Tab"},          {"UP", "Up"},
        {"F1", "F1"},   {"F2", "F2"},   {"F3", "F3"},   {"F4", "F4"},   {"F5", "F5"},
        {"F6", "F6"},   {"F7", "F7"},   {"F8", "F8"},   {"F9", "F9"},   {"F10", "F10"},
        {"F11", "F11"}, {"F12", "F12"}, {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"},
        {"F16", "F16"},
    };
    // A window manager may take Print for itself (openbox starts a screenshot program, and
    // tells of its failure in a window of its own; the test desktop's openbox does not bind
    // it): while another client holds Print, the Print names are not typed here. Whether one
    // holds it shows in a grab of our own.
    bool printHeld = false;
    {
        korval::x11::GlobalHotKeys grabs;
        ASSERT_TRUE(grabs.IsAvailable());
        printHeld = !grabs.SetHotKey(1, {44, false, false, false, false});
    }
    KeyEventRecorder recorder(QStringLiteral("Korval key names"));
    ASSERT_TRUE(recorder.Ready());
    QString script;
    QStringList expected;
    for (const Name &n : names) {
        if (printHeld && qstrcmp(n.keysym, "Print") == 0)
            continue;
        script += QStringLiteral("{%1}").arg(QString::fromLatin1(n.name).toLower());
        expected << QString::fromLatin1(n.keysym);
    }
    QString error;
    ASSERT_TRUE(korval::SendKeyString(script, &error)) << error.toStdString();
    EXPECT_EQ(recorder.Pressed(int(expected.size())).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
}

// A script over the bound of one batch is refused whole: nothing of it arrives.
TEST_F(KeysTest, ScriptOverTheBoundTypesNothing)
{
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder bound"));
    ASSERT_TRUE(terminal);
    QString error;
    EXPECT_FALSE(korval::SendKeyString(QStringLiteral("ab{TAB 1000}").repeated(1600), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("too many")), -1) << error.toStdString();
    ASSERT_TRUE(korval::SendKeyString(QStringLiteral("ok"), &error)) << error.toStdString();
    EXPECT_EQ(terminal->WaitForContents("ok").toStdString(), "ok");
}

} // namespace
