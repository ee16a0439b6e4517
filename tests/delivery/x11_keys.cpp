// Key scripts typed for real into target programs in the test desktop: a terminal running
// the key recorder and the fixture form, on several keyboard layouts, with Caps Lock on and
// off, with characters the layout lacks and characters that need AltGr.
#include "delivery/keyscript.h"
#include "delivery/sendkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QThread>
#include <gtest/gtest.h>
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

TEST_F(KeysTest, ManyCharactersTheLayoutLacks)
{
    // More different missing characters than the keyboard has spare keycodes for.
    QString value;
    for (char32_t cp = 0x0410; cp < 0x0410 + 160; ++cp)  // Cyrillic, and more
        value += QString::fromUcs4(&cp, 1);
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Recorder Cyrillic"));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(korval::SendKeyString(value));
    EXPECT_EQ(QString::fromUtf8(terminal->WaitForContents(value.toUtf8(), 10000)).toStdString(),
              value.toStdString());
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

} // namespace
