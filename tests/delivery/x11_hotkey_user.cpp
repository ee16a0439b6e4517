// The user's hot key programmed into the global hot-key service: a combination another
// program holds is reported, and a saved key works at once.
#include "tests/delivery/hotkey_fixture.h"
#include "common/files.h"
#include "common/topbox.h"
#include "delivery/frmhotkeyassign.h"
#include "delivery/hotkey.h"
#include "platform/x11/hotkeys.h"
#include "tests/support/targets/target_program.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korval::zHotKey;

namespace {

class UserHotKey : public korval::testing::HotKeyFixture {};

TEST_F(UserHotKey, ProgrammedReportedAndChanged)
{

    korval::x11::GlobalHotKeys other;  // another program holding Windows + S
    ASSERT_TRUE(other.SetHotKey(1, {'S', false, false, false, true}));
    korval::x11::GlobalHotKeys service;
    zHotKey key;
    key.SetControl(&service, korval::kVBHotKey1);
    key.LoadAndSetHotKey();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(), "The hot key Windows + S is already in use by another program.");

    // Another key, saved: it works without a restart.
    key.KeyWin = false;
    key.KeyCtrl = true;
    key.KeyAlt = true;
    key.KeyMain = QStringLiteral("75");
    EXPECT_TRUE(key.Save());
    EXPECT_EQ(boxes.size(), 1);
    QSignalSpy spy(&service, &korval::x11::GlobalHotKeys::HotKeyPressed);
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(spy.count() == 1 || spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);
}

// "Set Hot Keys" with a combination another program holds: the old key stays grabbed and
// working, "HotKey.xml" stays as it was, the user is told, and the dialog stays open.
TEST_F(UserHotKey, TakenCombinationKeepsTheOldKey)
{

    korval::x11::GlobalHotKeys other;  // another program holding Ctrl + Alt + J
    ASSERT_TRUE(other.SetHotKey(1, {'J', false, true, true, false}));
    korval::x11::GlobalHotKeys service;
    zHotKey key;
    key.SetControl(&service, korval::kVBHotKey1);
    key.KeyWin = false;
    key.KeyCtrl = true;
    key.KeyAlt = true;
    key.KeyMain = QStringLiteral("75");  // Ctrl + Alt + K, the user's key
    ASSERT_TRUE(key.Save());
    const QByteArray file = FileBytes();

    korval::frmHotKeyAssign form(key);
    form.show();
    form.Combo1->setEditText(QStringLiteral("J"));
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("already in use by another program")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("stays Ctrl + Alt + K"))) << boxes[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(FileBytes(), file);
    EXPECT_EQ(key.KeyMain, QStringLiteral("75"));

    // The old key still calls the program up.
    QSignalSpy spy(&service, &korval::x11::GlobalHotKeys::HotKeyPressed);
    ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                         {QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(spy.count() == 1 || spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);

    // After a restart the saved key is the one in force.
    korval::x11::GlobalHotKeys restarted;
    service.RemoveHotKey(korval::kVBHotKey1);
    zHotKey again;
    again.SetControl(&restarted, korval::kVBHotKey1);
    again.LoadAndSetHotKey();
    EXPECT_EQ(restarted.HotKey(korval::kVBHotKey1).virtualKey, 'K');
}

// Punctuation keys as hot keys: ";" is its own key on the us layout, ":" the same key with
// Shift.
TEST_F(UserHotKey, PunctuationKeys)
{
    struct Case {
        const char *text;
        const char *pressed;
    };
    for (const Case &c : {Case{";", "ctrl+alt+semicolon"}, Case{":", "ctrl+alt+shift+semicolon"},
                          Case{" ", "ctrl+alt+space"}}) {
        SCOPED_TRACE(c.text);
        korval::x11::GlobalHotKeys service;
        const QVariant code = zHotKey::TranslateHotFromCombo(QString::fromLatin1(c.text));
        ASSERT_TRUE(code.isValid());
        QString error;
        ASSERT_TRUE(service.SetHotKey(1, {code.toInt(), false, true, true, false}, &error))
            << error.toStdString();
        QSignalSpy spy(&service, &korval::x11::GlobalHotKeys::HotKeyPressed);
        ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                             {QStringLiteral("key"), QString::fromLatin1(c.pressed)}));
        EXPECT_TRUE(spy.count() == 1 || spy.wait(3000));
        EXPECT_EQ(spy.count(), 1);
    }
}

} // namespace
