// The real main program in the test desktop, on an installation laid down as the run script
// lays it (local mode on the sample data, in a temporary folder with its own registry, settings
// and runtime folders): the hot key calls the window up over the fixture form, a search is
// typed, a line is picked with Enter, and the form receives the address through the shipped
// form definition, one part per box; and a bespoke caller's command through the
// launcher, answered through ReturnedData.
#include "common/bespoke.h"
#include "common/files.h"
#include "common/system.h"
#include "platform/x11/windows.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/targets/laid_installation.h"
#include "tests/support/targets/orderly_end.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace korval::testing;
namespace x11 = korval::x11;

namespace {

class ProgramTest : public LaidInstallationTest {
protected:
    void SetUp() override
    {
        LaidInstallationTest::SetUp();
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    }
    void TearDown() override { korval::testing::ExpectOrderlyEnd(installation); }

    // The lookup window is known by its process, not by its caption: a search started by a
    // command may have changed the caption already.
    bool LookupWindowActive() { return ActiveWindowProcess() == installation.Program().processId(); }
    // The call-up has ended once its synthetic click has put the pointer on the lookup window
    // and the focus in the find box: keys typed before that could land before the focus moves.
    bool CallUpEnded() { return LookupWindowActive() && PointerOnTheActiveWindow(); }

    // The hot key over the form; true once the lookup window is the active window.
    bool CallUpWithTheHotKey()
    {
        // The pointer starts in the screen's corner, off every window.
        return Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}) &&
               Xdotool({QStringLiteral("key"), QStringLiteral("super+s")}) &&
               WaitFor([this] { return CallUpEnded(); }, 10000);
    }
    // Types the search, Enter to search, then the keys that reach the first line, and Enter to
    // pick it (the keys reach the window in order).
    bool SearchAndPick(const QString &text, const QStringList &toTheList = {})
    {
        QStringList keys{QStringLiteral("key"), QStringLiteral("Return")};
        keys << toTheList << QStringLiteral("Return");
        return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
               Xdotool(keys);
    }
};

TEST_F(ProgramTest, HotKeyDemonstrationSearchTypesTheAddressIntoTheForm)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Order Form"), 5);
    ASSERT_TRUE(form);
    ASSERT_TRUE(CallUpWithTheHotKey());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("ZZ99")));
    // The shipped form definition: one part per box, Tab between them, no Enter.
    const QByteArray expected = "1 Hollin Rd\nFerry Bank\nDunmere\nWestmoor\nZZ99 4IU\nENTER 0\n";
    EXPECT_EQ(form->WaitForContents(expected, 15000), expected);
    EXPECT_FALSE(LookupWindowActive());
    EXPECT_EQ(x11::ActiveWindow(), form->Window());
}

// The hot key pressed again while the window is up (and in front): the application the first
// press captured stays the target, and the pick still types into it.
TEST_F(ProgramTest, SecondHotKeyPressWhileTheWindowIsUpKeepsTheFirstTarget)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Order Form"), 5);
    ASSERT_TRUE(form);
    ASSERT_TRUE(CallUpWithTheHotKey());
    ASSERT_TRUE(CallUpWithTheHotKey());
    ASSERT_TRUE(SearchAndPick(QStringLiteral("ZZ99")));
    const QByteArray expected = "1 Hollin Rd\nFerry Bank\nDunmere\nWestmoor\nZZ99 4IU\nENTER 0\n";
    EXPECT_EQ(form->WaitForContents(expected, 15000), expected);
    EXPECT_EQ(x11::ActiveWindow(), form->Window());
}

TEST_F(ProgramTest, HotKeyLocalSearchTypesTheSampleAddressIntoTheForm)
{
    // A postcode of the sample data, and the example of the find box's own tip.
    const struct {
        const char *search;
        QByteArray expected;
    } cases[] = {
        {"KV1 2AB", "1 Hollin Road\nFerry Bank\nDunmere\nWestmoor\nKV1 2AB\nENTER 0\n"},
        {"ZZ98 7XY,8", "8 Hollin Road\nFerry Bank\nDunmere\nWestmoor\nZZ98 7XY\nENTER 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search);
        auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Order Form"), 5);
        ASSERT_TRUE(form);
        ASSERT_TRUE(CallUpWithTheHotKey());
        // The local road leaves the focus in the find box: Tab past the Find button to the
        // list, and Home makes its first line the current one.
        ASSERT_TRUE(SearchAndPick(QString::fromLatin1(c.search),
                                  {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Home")}));
        EXPECT_EQ(form->WaitForContents(c.expected, 15000), c.expected);
        EXPECT_EQ(x11::ActiveWindow(), form->Window());
    }
}

TEST_F(ProgramTest, BespokeCommandThroughTheLauncherIsAnsweredThroughReturnedData)
{
    // The launcher has run the client installer once before (its own first run).
    QString done = QStringLiteral("Y");
    ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Adrello"),
                                    QStringLiteral("i"), done, false));
    QProcess launcher;
    launcher.start(QDir(install).filePath(QStringLiteral("lookup")),
                   {QStringLiteral("/play:|ZZ99|Orders|-1|,,ZZ98 7XY")});
    ASSERT_TRUE(launcher.waitForFinished(20000));
    ASSERT_TRUE(WaitFor([] { return korval::ReadReturnedData().startsWith(korval::RunningAnswerPrefix); }))
        << korval::ReadReturnedData().toStdString();
    bool digits = false;
    korval::ReadReturnedData().mid(korval::RunningAnswerPrefix.size()).toULongLong(&digits);
    EXPECT_TRUE(digits);
    ASSERT_TRUE(WaitFor([this] { return CallUpEnded(); }, 10000));
    // The search runs by itself shortly after the call-up. The search that found lines shows
    // them and, in the same step, leaves the focus on the list with its first line current.
    ASSERT_TRUE(WaitFor([] { return FrontOutline().contains(QStringLiteral("1 HOLLIN RD")); }, 15000))
        << FrontOutline().toStdString();
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const QString answer = QStringLiteral("|1 Hollin Rd|Ferry Bank||Dunmere|Westmoor|ZZ99 4IU|UK") +
                           QString(19, QLatin1Char('|'));
    ASSERT_TRUE(WaitFor([&] { return korval::ReadReturnedData() == answer; }))
        << korval::ReadReturnedData().toStdString();
    EXPECT_EQ(answer.split(QLatin1Char('|')).size(), 27);
}

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndTheFirstKeepsItsHotKeys)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Korval Order Form"), 3);
    ASSERT_TRUE(form);
    // With the stopwatch switch the second start leaves its one activity line.
    ASSERT_TRUE(korval::WriteTextFile(QDir(install).filePath(QStringLiteral("StopwatchON.flg")), QStringLiteral("1")));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QDir(install).filePath(QStringLiteral("KORVAL_V020702")), {QStringLiteral("NOSPLASH")});
    // A box would wait for its OK: the second start must end by itself.
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString activity =
        korval::ReadTextFile(QDir(install).filePath(QStringLiteral("Activity1.log")), QString(), QStringLiteral("\n"));
    EXPECT_EQ(activity.count(QStringLiteral("END cause already intstance")), 1) << activity.toStdString();
    // The first program still holds the hot key: it calls the window up over the form.
    EXPECT_EQ(installation.Program().state(), QProcess::Running);
    ASSERT_TRUE(CallUpWithTheHotKey());
    EXPECT_TRUE(LookupWindowActive());
}

} // namespace
