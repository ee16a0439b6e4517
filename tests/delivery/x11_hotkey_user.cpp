// The user's hot key programmed into the global hot-key service: a combination another
// program holds is reported, and a saved key works at once.
#include "common/files.h"
#include "common/topbox.h"
#include "delivery/hotkey.h"
#include "platform/x11/hotkeys.h"
#include "tests/support/targets/target_program.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korval::zHotKey;

namespace {

TEST(UserHotKey, ProgrammedReportedAndChanged)
{
    QTemporaryDir dir;
    const QString saved = korval::ProgramFolder();
    korval::ProgramFolder() = dir.path();
    QStringList boxes;
    korval::SetTopBoxHandler([&](const korval::TopBoxRequest &r) {
        boxes << r.prompt;
        return QVariant(korval::vbOK);
    });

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

    korval::SetTopBoxHandler({});
    korval::ProgramFolder() = saved;
}

} // namespace
