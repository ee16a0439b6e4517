// The bespoke caller link: the "/play" command, the command slot's name and publication, and
// the answer value.
#include "common/bespoke.h"
#include "common/mailslot.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace korval;

namespace {

class BespokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved_)
            qputenv(name, value);
    }

    QTemporaryDir home_{QStringLiteral("/tmp/bespoke-XXXXXX")};
    std::vector<std::pair<const char *, QByteArray>> saved_;
};

struct PlayCase {
    const char *command;
    bool isPlay;
    const char *flags;
    const char *search;
    const char *appName;
    bool thoroughfare;
    bool geo;
    const char *host;
};

} // namespace

TEST(BespokeCommand, PlayTable)
{
    const PlayCase cases[] = {
        {"/play:T|ZZ99|Orders|-1|,,ZZ98 7XY", true, "T", "ZZ99", "Orders", true, true, "ZZ98 7XY"},
        {"/play:|||", true, "", "", "", false, false, ""},
        {"/play", true, "/play", "", "", false, false, ""},
        {"/PLAY:T|ZZ99|Orders|-1|,,ZZ98 7XY", false, "", "", "", false, false, ""},
        {"/play:|ZZ99|App|1|,,", true, "", "ZZ99", "App", false, false, ""},
        {"/play:|ZZ99|App|yes|,,", true, "", "ZZ99", "App", false, false, ""},
        {"/play:|x|App|-1|ZZ98 7XY", true, "", "x", "App", false, true, "ZZ98 7XY"},
        {"/play:t|x|App", true, "t", "x", "App", false, false, ""},
        {"/play:FT|a:b|App|-1|1,2,SW1A 1AA|extra", true, "FT", "a:b", "App", true, true, "SW1A 1AA"},
        {"/playx:T|ZZ99", true, "T", "ZZ99", "", true, false, ""},
        {"call up please", false, "", "", "", false, false, ""},
        {"", false, "", "", "", false, false, ""},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(c.command);
        const BespokeCommand parsed = ParseBespokeCommand(QString::fromUtf8(c.command));
        EXPECT_EQ(parsed.isPlay, c.isPlay);
        EXPECT_EQ(parsed.flags, QString::fromUtf8(c.flags));
        EXPECT_EQ(parsed.search, QString::fromUtf8(c.search));
        EXPECT_EQ(parsed.appName, QString::fromUtf8(c.appName));
        EXPECT_EQ(parsed.thoroughfare(), c.thoroughfare);
        EXPECT_EQ(parsed.geoData(), c.geo);
        EXPECT_EQ(parsed.host, QString::fromUtf8(c.host));
    }
    const BespokeCommand ab = ParseBespokeCommand(QStringLiteral("/play:|s|n|-1|first,second,HOME"));
    EXPECT_EQ(ab.a, QStringLiteral("first"));
    EXPECT_EQ(ab.b, QStringLiteral("second"));
    EXPECT_EQ(ab.host, QStringLiteral("HOME"));
}

TEST(BespokeCommand, SlotNameForm)
{
    EXPECT_EQ(CommandSlotName(1), QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot1"));
    EXPECT_EQ(CommandSlotName(42), QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot42"));
    for (int n : {1, 9, 10, 99, 100})
        EXPECT_TRUE(IsCommandSlotName(CommandSlotName(n))) << n;
    for (const char *bad : {"\\\\.\\mailslot\\wxlookup\\slot0", "\\\\.\\mailslot\\wxlookup\\slot01",
                            "\\\\.\\mailslot\\wxlookup\\slot101", "\\\\.\\mailslot\\wxlookup\\slot",
                            "\\\\.\\mailslot\\wxlookup\\slot1\\..\\x", "\\\\.\\mailslot\\wxlookup\\slot1 ",
                            "\\\\.\\MAILSLOT\\wxlookup\\slot1", "/run/user/0/korval/mailslot.wxlookup.slot1", ""})
        EXPECT_FALSE(IsCommandSlotName(QString::fromLatin1(bad))) << bad;
}

TEST_F(BespokeTest, CommandSlotTakesTheFirstFreeNumberUpToTheBound)
{
    int other = OpenMailslot(CommandSlotName(1), true);  // another running main program
    ASSERT_GT(other, 0);
    QString name;
    int mine = CreateCommandMailslot(name);
    ASSERT_GT(mine, 0);
    EXPECT_EQ(name, CommandSlotName(2));
    CloseMailslot(mine);

    std::vector<int> taken;
    for (int n = 2; n <= MaxCommandSlotNumber; ++n)
        taken.push_back(OpenMailslot(CommandSlotName(n), true));
    name = QStringLiteral("stale");
    EXPECT_EQ(CreateCommandMailslot(name), 0) << "the search stops after the last number";
    EXPECT_EQ(name, QString());
    for (int &handle : taken)
        CloseMailslot(handle);
    CloseMailslot(other);
}

TEST_F(BespokeTest, MailAndReturnedDataLiveInTheSettingsStore)
{
    EXPECT_EQ(PublishedCommandMailslot(), QString());
    PublishCommandMailslot(CommandSlotName(3));
    EXPECT_EQ(PublishedCommandMailslot(), CommandSlotName(3));

    SaveReturnedData(RunningAnswer(1312788));
    EXPECT_EQ(ReadReturnedData(), QStringLiteral("ZZZZRunning1312788"));
    // A caller reads the value's file with no parsing: it holds exactly the text.
    QFile file(home_.path() + QStringLiteral("/config/TavolyLookup/ReturnedData/ReturnedData"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ZZZZRunning1312788"));
}
