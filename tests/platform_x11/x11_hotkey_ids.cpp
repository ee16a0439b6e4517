// Two hot keys of one program never share a combination: the X server would let the second
// grab through, and taking either away would silently end the other.
#include "platform/x11/hotkeys.h"
#include "tests/support/targets/target_program.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using korval::testing::RunTool;
namespace x11 = korval::x11;

namespace {

const x11::HotKeyCombination kCtrlF11{122, false, true, false, false};

TEST(HotKeyIds, ACombinationHeldByAnotherIdIsRefusedAndStaysWithIt)
{
    x11::GlobalHotKeys keys;
    ASSERT_TRUE(keys.IsAvailable());
    QString error;
    ASSERT_TRUE(keys.SetHotKey(1, kCtrlF11, &error)) << error.toStdString();
    EXPECT_TRUE(keys.SetHotKey(1, kCtrlF11, &error)) << "the same id may set its own key again";

    EXPECT_FALSE(keys.SetHotKey(2, kCtrlF11, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Ctrl + F11"))) << error.toStdString();
    EXPECT_EQ(keys.HotKey(2).virtualKey, 0);
    keys.RemoveHotKey(2);  // holds nothing: the grab of id 1 stays

    QSignalSpy spy(&keys, &x11::GlobalHotKeys::HotKeyPressed);
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+F11")}));
    ASSERT_TRUE(spy.count() == 1 || spy.wait(3000));
    spy.wait(200);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);

    // Once id 1 gives it up, id 2 may take it.
    keys.RemoveHotKey(1);
    ASSERT_TRUE(keys.SetHotKey(2, kCtrlF11, &error)) << error.toStdString();
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+F11")}));
    ASSERT_TRUE(spy.count() == 2 || spy.wait(3000));
    EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
}

} // namespace
