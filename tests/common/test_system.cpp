#include "common/files.h"
#include "common/system.h"
#include "common/topbox.h"
#include "platform/store/registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korval;

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Adrello");

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

// Points the stores at a temporary folder and answers every top-most box, keeping a record.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("KORVAL_MACHINE_REGISTRY", QFile::encodeName(dir.filePath("machine")));
        qputenv("KORVAL_USER_REGISTRY", QFile::encodeName(dir.filePath("user")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        savedTexts = Texts();
        ProgramFolder() = dir.path();
        ProgramTitle() = QStringLiteral("Adrello Lookup");
        SetTopBoxHandler([this](const TopBoxRequest &request) {
            boxes.push_back(request);
            return QVariant(vbOK);
        });
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        Texts() = savedTexts;
        qunsetenv("KORVAL_MACHINE_REGISTRY");
        qunsetenv("KORVAL_USER_REGISTRY");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir dir;
    ProcessTexts savedTexts;
    std::vector<TopBoxRequest> boxes;
};

TEST_F(SystemTest, SetKeyValueStoresABlankForAnEmptyText)
{
    QString value;
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "InstVer", value));
    EXPECT_EQ(value, " ");  // the caller's variable changes too
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "InstVer", "default"), " ");

    // The flag picks the stored type; the text comes back unexpanded.
    QString expandable = QStringLiteral("%HOME%/x");
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "Throughfare", expandable, false));
    auto stored = store::ReadValue(store::Root::LocalMachine, Key, "Throughfare");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, store::ValueType::ExpandString);
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "throughfare"), "%HOME%/x");
    QString plain = QStringLiteral("1");
    ASSERT_TRUE(SetKeyValue(HKEY_CURRENT_USER, Key, "i", plain, true));
    EXPECT_EQ(store::ReadValue(store::Root::CurrentUser, Key, "i")->type, store::ValueType::String);
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "i", "none"), "none");
}

TEST_F(SystemTest, GetKeyValueDefaultsAndLimits)
{
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "PATH", "dflt"), "dflt");
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "Missing", "dflt"), "dflt");
    EXPECT_EQ(GetKeyValue(0x80000005u, Key, "PATH", "dflt"), "dflt");

    // An existing empty text (written by another program) is "", not the default.
    store::RegistryValue empty;
    ASSERT_TRUE(store::WriteValue(store::Root::LocalMachine, Key, "Empty", empty));
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "Empty", "dflt"), "");

    // The read buffer holds 4,096 bytes with the terminating zero; a longer text is unreadable.
    QString fits(4095, 'a');
    QString tooLong(4096, 'a');
    QString multiByte = QString(2047, QChar(0xE9)) + "ab";  // 4,096 bytes in UTF-8
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "Fits", fits));
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "TooLong", tooLong));
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "MultiByte", multiByte));
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "Fits", "dflt"), fits);
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "TooLong", "dflt"), "dflt");
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "MultiByte", "dflt"), "dflt");

    // The text ends at its first zero character.
    QString withZero = QString("ab") + QChar(0) + "cd";
    ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, Key, "Zero", withZero));
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, Key, "Zero"), "ab");

    ASSERT_TRUE(SetKeyValueDword(HKEY_CURRENT_USER, "Software\\Policies\\MobilityCenter",
                                 "NoMobilityCenter", 1));
    auto dword = store::ReadValue(store::Root::CurrentUser, "Software\\Policies\\MobilityCenter",
                                  "NoMobilityCenter");
    ASSERT_TRUE(dword);
    EXPECT_EQ(dword->type, store::ValueType::Dword);
    EXPECT_EQ(dword->dword, 1u);
    EXPECT_FALSE(SetKeyValueDword(0x80000005u, Key, "x", 1));
    QString v = "x";
    EXPECT_FALSE(SetKeyValue(0x80000005u, Key, "x", v));
}

TEST_F(SystemTest, SettingsGoToTheSettingsStore)
{
    EXPECT_EQ(GetSetting(SettingsApplication, "Installed", "Mail", "none"), "none");
    EXPECT_TRUE(SaveSetting(SettingsApplication, "Installed", "Mail", "\\\\.\\mailslot\\wxlookup\\slot7"));
    EXPECT_EQ(ReadBytes(dir.filePath("config/TavolyLookup/Installed/Mail")),
              QByteArray("\\\\.\\mailslot\\wxlookup\\slot7"));
    EXPECT_EQ(GetSetting(SettingsApplication, "Installed", "Mail"), "\\\\.\\mailslot\\wxlookup\\slot7");
}

TEST(SystemVersion, OnlyThe9xFamilyIsRefused)
{
    struct Case {
        int platform, major, minor;
        bool refused, vista;
    };
    const Case cases[] = {
        {1, 4, 0, true, false},   {1, 4, 10, true, false}, {1, 4, 90, true, false},
        {2, 5, 0, false, false},  {2, 5, 1, false, false}, {2, 6, 0, false, true},
        {2, 6, 1, false, true},   {2, 10, 0, false, false}, {0, 3, 1, false, false},
    };
    for (const Case &c : cases) {
        bool vista = !c.vista;
        EXPECT_EQ(IsUnsupportedWindowsVersion(c.platform, c.major, c.minor, vista), c.refused)
            << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(vista, c.vista) << c.platform << " " << c.major << "." << c.minor;
    }
    EXPECT_FALSE(IsUnsupportedWindows());
    EXPECT_FALSE(IsVista);
}

// How long a failure of xdg-open may still be told after the open.
constexpr qint64 kVerdictWaitMs = 2000;

// A stub xdg-open first on PATH records its arguments and working folder and ends with the
// code the test sets.
class ShellOpenTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        bin = dir.filePath("bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        record = dir.filePath("record.txt");
        stub = "#!/bin/sh\n"
               "exec >/dev/null 2>&1\n"
               "echo $$ > '" + record.toUtf8() + ".pid'\n"
               "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record.toUtf8() + ".part'\n"
               "mv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n"
               "[ -n \"$STUB_SLEEP\" ] && sleep \"$STUB_SLEEP\"\n"
               "i=0; while [ -n \"$STUB_WAIT_FOR\" ] && [ ! -e \"$STUB_WAIT_FOR\" ] && [ $i -lt 1000 ]; do\n"
               "  sleep 0.02; i=$((i+1)); done\n"
               "exit ${STUB_EXIT:-0}\n";
        WriteFile(bin + "/xdg-open", stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + savedPath);
        data = dir.filePath("data folder");
        ASSERT_TRUE(QDir().mkpath(data));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qunsetenv("STUB_EXIT");
        qunsetenv("STUB_SLEEP");
        qunsetenv("STUB_WAIT_FOR");
        SystemTest::TearDown();
    }
    // The working folder and the arguments of the last run of a stub ("" when none ran).
    QStringList Recorded() const
    {
        QString text = QString::fromUtf8(ReadBytes(record));
        if (text.endsWith('\n'))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    // xdg-open's verdict: the window's event loop runs until the stub that recorded its
    // process id has ended and been collected, and then until `boxes` failure boxes have come.
    // With none expected it runs until the verdict wait of the open (2 seconds from its start)
    // is over and a little beyond: a failure is told only within that wait.
    QStringList AwaitVerdict(size_t expectedBoxes = 0) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const pid_t pid = ReadBytes(record + ".pid").trimmed().toInt();
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        QElapsedTimer after;
        after.start();
        while (expectedBoxes ? boxes.size() < expectedBoxes && after.elapsed() < 20000
                             : timer.elapsed() < kVerdictWaitMs + 500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return Recorded();
    }
    // For a program that was started and not waited for.
    QStringList AwaitRecord() const
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(record) && timer.elapsed() < 20000)
            QThread::msleep(10);
        return Recorded();
    }

    QString bin, record, data;
    QByteArray stub, savedPath;
};

TEST_F(ShellOpenTest, WebAddressIsPassedWhole)
{
    const QString url = "https://www.example.invalid/help/editsettings.htm?a=1&b=c d#x";
    ShellOpen(nullptr, url);
    EXPECT_EQ(AwaitVerdict(), (QStringList{QDir::currentPath(), url}));
    EXPECT_TRUE(boxes.empty());
    QFile::remove(record + ".pid");
    ShellOpen(nullptr, "mailto:someone@example.invalid");
    EXPECT_EQ(AwaitVerdict().value(1), "mailto:someone@example.invalid");
}

TEST_F(ShellOpenTest, FileIsOpenedByNameInItsFolder)
{
    WriteFile(data + "/notes.txt", "notes");
    ShellOpen(nullptr, data + "/notes.txt");
    EXPECT_EQ(AwaitVerdict(), (QStringList{data, "notes.txt"}));
    // A name that looks like an option stays a file name.
    WriteFile(data + "/-v.txt", "x");
    QFile::remove(record + ".pid");
    ShellOpen(nullptr, data + "/-v.txt");
    EXPECT_EQ(AwaitVerdict(), (QStringList{data, "./-v.txt"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellOpenTest, ProgramFileStartsWithItsParameters)
{
    WriteFile(data + "/ClientInstall", stub, QFile::ReadOwner | QFile::ExeOwner);
    QString parameters = "/STARTUP \"two words\" $HOME;x";
    ShellOpen(nullptr, data + "/ClientInstall", false, parameters);
    EXPECT_EQ(AwaitRecord(), (QStringList{data, "/STARTUP", "two words", "$HOME;x"}));
    EXPECT_EQ(parameters, "/STARTUP \"two words\" $HOME;x");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellOpenTest, FailuresAreToldInTopMostBoxes)
{
    struct Case {
        const char *name;
        bool create;
        const char *exitCode;
        bool advice;
    };
    const Case cases[] = {
        {"missing.txt", false, "0", false},
        {"Error1.LOG", false, "0", true},
        {"present.txt", true, "4", false},  // xdg-open finds no program for it
        {"activity1.log", true, "2", true},
    };
    const QString advice =
        "Please find '%1' using windows explorer, then right click and select 'Open with'\r\n\r\n"
        "Then select Notepad from the list of applications.   Once this has been done this "
        "function will work.";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        QFile::remove(record);
        QFile::remove(record + ".pid");
        const QString path = data + "/" + c.name;
        if (c.create)
            WriteFile(path, "x");
        qputenv("STUB_EXIT", c.exitCode);
        ShellOpen(nullptr, path);
        if (c.create)
            AwaitVerdict(c.advice ? 2u : 1u);
        EXPECT_EQ(QFile::exists(record), c.create);  // a missing file is not handed on
        ASSERT_EQ(boxes.size(), c.advice ? 2u : 1u);
        EXPECT_EQ(boxes[0].displayType, 1);
        EXPECT_EQ(boxes[0].prompt, "Unable to open file '" + path + "'");
        EXPECT_EQ(boxes[0].buttons, vbOKOnly);
        EXPECT_EQ(boxes[0].title, "Adrello Lookup");
        if (c.advice) {
            EXPECT_EQ(boxes[1].prompt, advice.arg(path));
            EXPECT_EQ(boxes[1].buttons, vbInformation);
            EXPECT_EQ(boxes[1].title, "Adrello Lookup");
        }
    }
}

TEST_F(ShellOpenTest, TheWindowWorksOnWhileTheOpenerDecides)
{
    // The opener decides only when the test lets it: ShellOpen must have returned by then.
    const QString go = dir.filePath("go");
    qputenv("STUB_WAIT_FOR", QFile::encodeName(go));
    qputenv("STUB_EXIT", "3");
    bool tick = false;
    QTimer::singleShot(0, [&] { tick = true; });
    ShellOpen(nullptr, "https://www.example.invalid/slow");
    EXPECT_TRUE(boxes.empty()) << "no verdict yet";
    QElapsedTimer timer;
    timer.start();
    while (!tick && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(tick) << "the event loop runs while the opener decides";
    WriteFile(go, "go");
    AwaitVerdict(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Unable to open file 'https://www.example.invalid/slow'");
}

TEST_F(ShellOpenTest, MissingOpenerIsAFailure)
{
    qputenv("PATH", QFile::encodeName(dir.filePath("empty")));
    ShellOpen(nullptr, "https://www.example.invalid/");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Unable to open file 'https://www.example.invalid/'");
}

TEST_F(ShellOpenTest, OpenerStillRunningCountsAsSuccess)
{
    qputenv("STUB_SLEEP", "30");
    ShellOpen(nullptr, "https://www.example.invalid/long");
    EXPECT_EQ(AwaitRecord().value(1), "https://www.example.invalid/long");
    // Past the verdict wait, with the opener still running.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(boxes.empty());
    const pid_t stillRunning = ReadBytes(record + ".pid").trimmed().toInt();
    ASSERT_GT(stillRunning, 0);
    EXPECT_EQ(::kill(stillRunning, SIGTERM), 0);  // it was still running: nobody waited for it
}

TEST_F(ShellOpenTest, NotepadOpensOnlyAPresentFile)
{
    qputenv("STUB_EXIT", "3");  // the editor road reports nothing, even a failure
    ShellOpen(nullptr, data + "/missing.log", true);
    WriteFile(data + "/empty.log", "");
    ShellOpen(nullptr, data + "/empty.log", true);  // empty counts as absent
    EXPECT_FALSE(QFile::exists(record));
    WriteFile(data + "/Error1.log", "line");
    ShellOpen(nullptr, data + "/Error1.log", true);
    EXPECT_EQ(AwaitVerdict().value(1), data + "/Error1.log");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellOpenTest, ShellAndWaitWaitsForTheProgram)
{
    const QString done = dir.filePath("done");
    EXPECT_EQ(ShellAndWait("/bin/sh", {"-c", "sleep 0.3; echo ok > \"$0\"; exit 7", done}), 7);
    EXPECT_EQ(ReadBytes(done), "ok\n");
    EXPECT_EQ(ShellAndWait("xdg-open", {"arg"}), 0);  // looked up on PATH
    EXPECT_EQ(Recorded().value(1), "arg");
    EXPECT_EQ(ShellAndWait(dir.filePath("no-such-program")), -1);
    EXPECT_FALSE(StartProgram("/bin/true", {}, dir.filePath("no-such-folder")));
    qint64 pid = 0;
    EXPECT_TRUE(StartProgram("/bin/true", {}, data, &pid));
    EXPECT_GT(pid, 0);
}

TEST(SystemNames, ComputerAndUserNames)
{
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_FALSE(GetComputerNameString().isEmpty());
    EXPECT_EQ(GetComputerNameString(), QString::fromLocal8Bit(host));
    const passwd *pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_FALSE(GetUserNameString().isEmpty());
    EXPECT_EQ(GetUserNameString(), QString::fromLocal8Bit(pw->pw_name));
}

TEST(SystemWindows, NoDisplayKeysAreUpAndTopMostSetsTheFlag)
{
    EXPECT_FALSE(IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
    EXPECT_EQ(SetWindowTopMost(nullptr), 0);
    QWidget window;
    window.resize(50, 40);
    window.show();
    EXPECT_EQ(SetWindowTopMost(&window), 1);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());  // shown again after the flag change
    EXPECT_EQ(window.size(), QSize(50, 40));
}

} // namespace
