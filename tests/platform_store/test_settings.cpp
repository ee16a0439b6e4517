#include "platform/store/settings.h"
#include "platform/store/storefile.h"

#include "store_fixture.h"

#include <array>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace korval::store;

namespace {

const QString App = QStringLiteral("TavolyLookup");

using SettingsTest = TempFolderTest;

TEST_F(SettingsTest, FileHoldsExactlyTheValue)
{
    const QString value = QString::fromUtf8("ZZZZRunning|12 High St|\xc2\xa3\r\n");
    ASSERT_TRUE(SaveSetting(App, "ReturnedData", "ReturnedData", value));
    const QString file = config + "/TavolyLookup/ReturnedData/ReturnedData";
    EXPECT_EQ(SettingPath(App, "ReturnedData", "ReturnedData"), file);
    EXPECT_EQ(ReadBytes(file), value.toUtf8());
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(config + "/TavolyLookup/ReturnedData"), 0700u);
    EXPECT_EQ(ModeOf(config + "/TavolyLookup"), 0700u);
    EXPECT_EQ(GetSetting(App, "ReturnedData", "ReturnedData", "default"), value);
}

TEST_F(SettingsTest, MissingGivesTheDefaultAndEmptyGivesEmpty)
{
    EXPECT_EQ(GetSetting(App, "Installed", "Mail", "none"), "none");
    ASSERT_TRUE(SaveSetting(App, "Installed", "Ver", "2.0702"));
    EXPECT_EQ(GetSetting(App, "Installed", "Mail", "none"), "none");
    EXPECT_EQ(GetSetting(App, "Other", "Ver", "none"), "none");
    EXPECT_EQ(GetSetting("OtherApp", "Installed", "Ver", "none"), "none");
    // Names are file names: another case is another value.
    EXPECT_EQ(GetSetting(App, "installed", "ver", "none"), "none");

    ASSERT_TRUE(SaveSetting(App, "Installed", "Mail", ""));
    EXPECT_EQ(GetSetting(App, "Installed", "Mail", "none"), "");
    EXPECT_EQ(ReadBytes(config + "/TavolyLookup/Installed/Mail"), QByteArray());

    EXPECT_TRUE(DeleteSetting(App, "Installed", "Mail"));
    EXPECT_EQ(GetSetting(App, "Installed", "Mail", "none"), "none");
}

TEST_F(SettingsTest, ReplacementIsAtomic)
{
    ASSERT_TRUE(SaveSetting(App, "Installed", "PATH", QString(5000, 'a')));
    const QString file = SettingPath(App, "Installed", "PATH");
    const int old = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(old, 0);
    ASSERT_TRUE(SaveSetting(App, "Installed", "PATH", "/opt/adrello"));
    QByteArray oldContent(6000, '\0');
    const ssize_t n = ::read(old, oldContent.data(), oldContent.size());
    ::close(old);
    EXPECT_EQ(oldContent.left(n), QByteArray(5000, 'a'));
    EXPECT_EQ(GetSetting(App, "Installed", "PATH"), "/opt/adrello");
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(EntriesUnder(config), (QStringList{"TavolyLookup", "TavolyLookup/Installed",
                                                 "TavolyLookup/Installed/PATH"}));
}

TEST_F(SettingsTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    const QStringList bad = {"", ".", "..", "a/b", "../x", "/abs", QString("a") + QChar(0) + "b"};
    for (const QString &name : bad) {
        const std::array<std::array<QString, 3>, 3> cases = {{
            {name, "Installed", "Mail"}, {App, name, "Mail"}, {App, "Installed", name}}};
        for (const auto &c : cases) {
            SCOPED_TRACE((c[0] + " | " + c[1] + " | " + c[2]).toStdString());
            EXPECT_FALSE(SaveSetting(c[0], c[1], c[2], "x"));
            EXPECT_EQ(GetSetting(c[0], c[1], c[2], "default"), "default");
            EXPECT_EQ(SettingPath(c[0], c[1], c[2]), "");
            EXPECT_FALSE(DeleteSetting(c[0], c[1], c[2]));
        }
    }
    EXPECT_EQ(EntriesUnder(dir.path()), QStringList{});
}

TEST_F(SettingsTest, AnythingButARegularFileIsPassedOverAndTold)
{
    QStringList notices;
    detail::SetNoticeHandler([&](const QString &text) { notices << text; });
    ASSERT_TRUE(SaveSetting(App, "Installed", "Ver", "2.7.2"));
    // A FIFO nobody writes to would hold a blocking open for ever.
    const QString fifo = SettingPath(App, "Installed", "Mail");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = SettingPath(App, "Installed", "PATH");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(GetSetting(App, "Installed", "Mail", "none"), "none");
    EXPECT_EQ(GetSetting(App, "Installed", "PATH", "none"), "none");
    EXPECT_EQ(GetSetting(App, "Installed", "Ver"), "2.7.2");
    detail::SetNoticeHandler({});
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0], "store: passed over " + fifo + ": not a regular file");
    EXPECT_EQ(notices[1], "store: passed over " + folder + ": not a regular file");
    // A value is still written over a FIFO: the store replaces it with a file.
    ASSERT_TRUE(SaveSetting(App, "Installed", "Mail", "\\\\.\\mailslot\\wxlookup\\slot1"));
    EXPECT_EQ(GetSetting(App, "Installed", "Mail"), "\\\\.\\mailslot\\wxlookup\\slot1");
}

TEST_F(SettingsTest, StaleTemporaryFilesGoBeforeTheStoreIsFirstUsed)
{
    const QString section = config + "/" + App + "/Installed/";
    const QString ended = QString::number(EndedProcessId());
    const QString self = QString::number(::getpid());
    struct Case {
        QString name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {".tmp-" + ended + "-a1B2c3", 30, true},      // its writer has ended
        {".tmp-" + ended + "-d4E5f6", 0, false},      // too young to judge
        {".tmp-" + self + "-g7H8i9", 30, false},      // a write of this process
        {".tmp-" + self + "-j1K2l3", 7200, true},     // older than any write
        {".tmp-m4N5o6", 7200, true},                  // an older version's name
        {".tmp-p7Q8r9", 30, false},
        {"Ver", 7200, false},                         // a value
        {".tmp-" + ended + "-toolongname", 7200, false},  // not a name the store gives
        {"notes.tmp", 7200, false},
    };
    for (const Case &c : cases)
        PlantFile(section + c.name, c.ageSeconds);
    EXPECT_EQ(GetSetting(App, "Installed", "Ver"), "x");
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(section + c.name), !c.removed) << c.name.toStdString();
}

TEST_F(SettingsTest, ConfigHomeFallsBackToTheHomeFolder)
{
    EXPECT_EQ(ConfigHome(), config);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(ConfigHome(), dir.path() + "/.config");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigHome(), dir.path() + "/.config");
    qputenv("HOME", home);
}

} // namespace
