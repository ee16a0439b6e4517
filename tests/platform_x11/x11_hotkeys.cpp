// Global hot keys in the test desktop, pressed through xdotool (XTest): a grabbed
// combination fires once, on release, whatever the lock keys; a combination another client
// holds is reported.
#include "platform/x11/hotkeys.h"
#include "platform/x11/injector.h"
#include "tests/support/targets/target_program.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using korval::testing::RunTool;
namespace x11 = korval::x11;

namespace {

bool Xdotool(const QStringList &args)
{
    return RunTool(QStringLiteral("xdotool"), args);
}

const x11::HotKeyCombination kWinS{'S', false, false, false, true};
const x11::HotKeyCombination kCtrlF12{123, false, true, false, false};

TEST(HotKeys, FiresOnceWhenTheKeyIsReleased)
{
    x11::GlobalHotKeys keys;
    ASSERT_TRUE(keys.IsAvailable());
    QString error;
    ASSERT_TRUE(keys.SetHotKey(1, kWinS, &error)) << error.toStdString();
    QSignalSpy spy(&keys, &x11::GlobalHotKeys::HotKeyPressed);

    ASSERT_TRUE(Xdotool({QStringLiteral("keydown"), QStringLiteral("super+s")}));
    spy.wait(300);
    EXPECT_EQ(spy.count(), 0);  // held: not yet
    ASSERT_TRUE(Xdotool({QStringLiteral("keyup"), QStringLiteral("s")}));
    ASSERT_TRUE(spy.count() == 1 || spy.wait(3000));
    ASSERT_TRUE(Xdotool({QStringLiteral("keyup"), QStringLiteral("super")}));
    spy.wait(200);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);

    // The plain key, and the key with another modifier, do not fire it.
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("s")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("super+shift+s")}));
    spy.wait(300);
    EXPECT_EQ(spy.count(), 1);
}

TEST(HotKeys, FiresWithCapsLockAndNumLockOn)
{
    x11::GlobalHotKeys keys;
    ASSERT_TRUE(keys.SetHotKey(2, kCtrlF12));
    QSignalSpy spy(&keys, &x11::GlobalHotKeys::HotKeyPressed);
    ASSERT_TRUE(korval::testing::SetCapsLock(true));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F12")}));
    const bool fired = spy.count() == 1 || spy.wait(3000);
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(korval::testing::SetCapsLock(false));
    EXPECT_TRUE(fired);
    EXPECT_EQ(spy.count(), 1);
}

TEST(HotKeys, CombinationHeldByAnotherClientIsReported)
{
    x11::GlobalHotKeys other;  // a connection of its own: another client to the server
    ASSERT_TRUE(other.SetHotKey(1, kCtrlF12));
    x11::GlobalHotKeys keys;
    QString error;
    EXPECT_FALSE(keys.SetHotKey(1, kCtrlF12, &error));
    EXPECT_EQ(error.toStdString(), "The hot key Ctrl + F12 is already in use by another program.");
    EXPECT_EQ(keys.HotKey(1).virtualKey, 0);
    // Another combination still works on the same connection, and the key is free again once
    // the other client lets go.
    EXPECT_TRUE(keys.SetHotKey(3, x11::HotKeyCombination{'G', false, false, false, true}, &error))
        << error.toStdString();
    other.RemoveHotKey(1);
    EXPECT_TRUE(keys.SetHotKey(1, kCtrlF12, &error)) << error.toStdString();
    EXPECT_EQ(keys.HotKey(1), kCtrlF12);
}

TEST(HotKeys, ReplacingAKeyReleasesTheOldOne)
{
    x11::GlobalHotKeys keys;
    ASSERT_TRUE(keys.SetHotKey(1, kWinS));
    ASSERT_TRUE(keys.SetHotKey(1, x11::HotKeyCombination{'K', true, true, false, false}));
    x11::GlobalHotKeys other;
    QString error;
    EXPECT_TRUE(other.SetHotKey(1, kWinS, &error)) << error.toStdString();  // free again
    QSignalSpy spy(&keys, &x11::GlobalHotKeys::HotKeyPressed);
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+k")}));
    EXPECT_TRUE(spy.count() == 1 || spy.wait(3000));
}

TEST(HotKeys, Names)
{
    EXPECT_EQ(x11::HotKeyText(kWinS).toStdString(), "Windows + S");
    EXPECT_EQ(x11::HotKeyText({97, true, true, true, false}).toStdString(), "Ctrl + Alt + Shift + NumKey1");
}

} // namespace
