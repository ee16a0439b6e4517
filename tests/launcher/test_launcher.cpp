// The launcher against stub main programs, a stub installer and a real command slot: the logic
// through its library with the boxes answered here, and once through the real program.
#include "launcher/launcher.h"

#include "common/bespoke.h"
#include "common/files.h"
#include "common/mailslot.h"
#include "common/system.h"
#include "common/topbox.h"
#include "platform/ipc/socketdir.h"
#include "platform/store/registry.h"
#include "platform/store/settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace korval;
using namespace korval::launcher;

namespace {

const QString kAdrello = QStringLiteral("SOFTWARE\\Adrello");

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        install_ = home_.path() + QStringLiteral("/install");
        ASSERT_TRUE(QDir().mkpath(install_));
        for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "KORVAL_MACHINE_REGISTRY",
                                 "KORVAL_USER_REGISTRY"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_STATE_HOME", (home_.path() + QStringLiteral("/state")).toUtf8());
        qputenv("KORVAL_MACHINE_REGISTRY", (home_.path() + QStringLiteral("/machine")).toUtf8());
        qputenv("KORVAL_USER_REGISTRY", (home_.path() + QStringLiteral("/user")).toUtf8());
        SetTopBoxHandler([this](const TopBoxRequest &request) -> QVariant {
            boxes_.push_back(request);
            const int answer = answers_.empty() ? int(vbOK) : answers_.front();
            if (!answers_.empty())
                answers_.erase(answers_.begin());
            return answer;
        });
        Installed();
        // Every open of a file in the install folder is noted: running a stub opens its file
        // before the start returns, so a stub that was started is known without waiting.
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch_, 0);
        ASSERT_GE(inotify_add_watch(watch_, QFile::encodeName(install_).constData(), IN_OPEN), 0);
    }
    void TearDown() override
    {
        if (watch_ >= 0)
            ::close(watch_);
        stopReading_ = true;
        if (reader_.joinable())
            reader_.join();
        SetTopBoxHandler({});
        CloseMailslot(slot_);
        for (const auto &[name, value] : saved_)
            qputenv(name, value);
    }

    // The installer has been run once by the launcher.
    void Installed()
    {
        QString yes = QStringLiteral("Y");
        ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("i"), yes, false));
    }
    // The registry names the install folder (the real program's own folder is the build's).
    void InstallPathRecorded()
    {
        QString path = install_;
        ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("PATH"), path));
    }

    // A stub program: records its name, its argument count and its first argument.
    void Stub(const QString &name, bool executable = true)
    {
        stubs_ << name;
        const QString path = JoinPath(install_, name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$(basename \"$0\")\" \"$#\" \"$1\" \"$(pwd)\" >> '"
                   + Record().toUtf8() + "'\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
        StubOpened();  // writing it was no start
    }
    QString Record() const { return home_.path() + QStringLiteral("/started.txt"); }

    // The lines the stubs wrote, waiting for `expected` of them (started programs run on their own).
    QStringList Started(int expected)
    {
        QDeadlineTimer deadline(30000);
        QStringList lines;
        do {
            QFile file(Record());
            if (file.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= expected)
                break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        // The stubs that wrote these lines have opened their files by now.
        StubOpened();
        linesSeen_ = int(lines.size());
        return lines;
    }
    // The lines of the stubs, once every stub started since the last look has written its own:
    // the launcher has returned, so any start it made has opened its stub's file already.
    QStringList StartedNone() { return StubOpened() ? Started(linesSeen_ + 1) : Started(0); }
    // Whether a stub's file was opened (run, or read by the shell running it) since the last look.
    bool StubOpened()
    {
        bool opened = false;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(watch_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len && stubs_.contains(QFile::decodeName(event->name)))
                    opened = true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

    // A running main program's command slot, published for this user. Unless `reading` is
    // false, the program reads its slot as the real one does, every few milliseconds, taking
    // the messages into the slot's queue that Messages() reads.
    void ServeSlot(bool reading = true)
    {
        QString name;
        slot_ = CreateCommandMailslot(name);
        ASSERT_GT(slot_, 0);
        PublishCommandMailslot(name);
        if (reading)
            reader_ = std::thread([this] {
                while (!stopReading_) {
                    qint32 next = 0, count = 0;
                    GetMailslotCounts(slot_, next, count);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
    }
    QStringList Messages()
    {
        QStringList messages;
        QString text;
        while (ReadMailslot(slot_, text) > 0) {
            messages << text;
            text.clear();
        }
        return messages;
    }

    QStringList Prompts() const
    {
        QStringList prompts;
        for (const TopBoxRequest &box : boxes_)
            prompts << box.prompt;
        return prompts;
    }

    QTemporaryDir home_{QStringLiteral("/tmp/launcher-XXXXXX")};
    QString install_;
    std::vector<std::pair<const char *, QByteArray>> saved_;
    std::vector<TopBoxRequest> boxes_;
    std::vector<int> answers_;
    int slot_ = 0;
    int watch_ = -1;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    QStringList stubs_;
    int linesSeen_ = 0;
};

} // namespace

TEST_F(LauncherTest, FirstRunInstallsAndForwardsNothing)
{
    ASSERT_TRUE(store::DeleteValue(store::Root::LocalMachine, kAdrello, QStringLiteral("i")));
    ServeSlot();
    Stub(QStringLiteral("ClientInstall.EXE"));
    Stub(QStringLiteral("KORVAL_V020702"));

    // No "PATH" in the registry: the launcher's own folder is the install folder.
    EXPECT_EQ(Main(QStringLiteral("/play:|ZZ99|Orders|-1|,,"), install_), NotDelivered);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Tavoly Postcode Lookup"));
    EXPECT_EQ(boxes_[0].buttons, int(vbInformation));
    EXPECT_EQ(boxes_[0].prompt,
              QStringLiteral("New features have been added to Tavoly Postcode Lookup which must be installed.\r\n\r\n"
                             "These will now be installed.  \r\n\r\n"
                             "If this fails then you will not be able to use the sofware.  Please install with administrator rights."));
    EXPECT_EQ(Started(1), QStringList{QStringLiteral("ClientInstall.EXE|0||") + install_});
    EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("i")), QStringLiteral("Y"));
    EXPECT_EQ(Messages(), QStringList()) << "the first run does not pass the command on";
}

TEST_F(LauncherTest, BlankStoredValuesAreNotEmpty)
{
    // The registry stores a text written empty as " ": such an "i" says the installer has run,
    // such a "PATH" names a folder; neither brings the notices back.
    ServeSlot();
    for (const char *name : {"i", "PATH"}) {
        QString blank;
        ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QString::fromLatin1(name), blank, false));
        ASSERT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QString::fromLatin1(name)), QStringLiteral(" "));
        EXPECT_EQ(Main(QStringLiteral("call up"), install_), Delivered) << name;
    }
    EXPECT_TRUE(boxes_.empty()) << Prompts().join(u'\n').toStdString();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("call up"), QStringLiteral("call up")}));
}

TEST_F(LauncherTest, FirstRunWithoutTheInstallerSaysWhereToFindIt)
{
    ASSERT_TRUE(store::DeleteValue(store::Root::LocalMachine, kAdrello, QStringLiteral("i")));
    Main(QStringLiteral("/ZZZZ"), install_);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].prompt, QStringLiteral("Cannot find 'ClientInstall.EXE', which is in the directory you install "
                                               "Tavoly Postcode Lookup, please run manually"));
    EXPECT_EQ(boxes_[1].title, LauncherTitle);
    EXPECT_NE(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("i")), QStringLiteral("Y"));
}

TEST_F(LauncherTest, EmptyInstallPathIsTold)
{
    // Written empty by another program (the system itself never stores "").
    ASSERT_TRUE(store::WriteValue(store::Root::LocalMachine, kAdrello, QStringLiteral("PATH"), store::RegistryValue{}));
    Main(QStringLiteral("/ZZZZ"), install_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].prompt, QStringLiteral("Lookup program has never been installed on this machine!"));
    EXPECT_EQ(boxes_[0].buttons, int(vbCritical));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Adrello program"));
}

TEST_F(LauncherTest, StartCommandsStartTheMainProgramWithTheSameText)
{
    ServeSlot();
    Stub(QStringLiteral("KORVAL_V020702"));
    // The registry's install folder wins over the launcher's own.
    QString path = install_;
    SetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("PATH"), path);
    const QString elsewhere = home_.path() + QStringLiteral("/elsewhere");
    for (const QString &command : {QStringLiteral("/ZZZZ keep this text"), QStringLiteral("/STARTUP"), QString()})
        Main(command, elsewhere);
    // The three programs run side by side, so their lines may come in any order.
    QStringList started = Started(3);
    started.sort();
    QStringList expected{QStringLiteral("KORVAL_V020702|1|/ZZZZ keep this text|") + install_,
                         QStringLiteral("KORVAL_V020702|1|/STARTUP|") + install_,
                         QStringLiteral("KORVAL_V020702|0||") + install_};
    expected.sort();
    EXPECT_EQ(started, expected);
    EXPECT_EQ(Messages(), QStringList());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LauncherTest, OtherTextGoesToTheSlotWhole)
{
    ServeSlot();
    Stub(QStringLiteral("KORVAL_V020702"));
    const QStringList commands{QStringLiteral("/play:T|ZZ99|Orders|-1|,,ZZ98 7XY"), QStringLiteral("/zzzz"),
                               QStringLiteral("/STARTUP now"), QStringLiteral("call up")};
    for (const QString &command : commands)
        EXPECT_EQ(Main(command, install_), Delivered);
    EXPECT_EQ(Messages(), commands);
    EXPECT_EQ(StartedNone(), QStringList());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(TraceStep(), QStringLiteral("Called by bespoke : 8 call up"));
}

TEST_F(LauncherTest, NoPublishedSlotEndsWithoutAWord)
{
    Stub(QStringLiteral("KORVAL_V020702"));
    EXPECT_EQ(Main(QStringLiteral("call up"), install_), NotDelivered);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(StartedNone(), QStringList());
}

TEST_F(LauncherTest, StaleMailAsksAndStartsWithNosplash)
{
    Stub(QStringLiteral("KORVAL_V020702"));
    PublishCommandMailslot(CommandSlotName(5));  // nobody owns slot 5 any more
    answers_ = {vbYes, vbOK};
    EXPECT_EQ(Main(QStringLiteral("/play:|ZZ99|Orders|-1|,,"), install_), NotDelivered) << "the command is not sent again";
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].prompt, QStringLiteral("Adrello program is not active, please start by running ") + install_
                                    + QStringLiteral("/lookup\r\n\r\nStart Adrello program?"));
    EXPECT_EQ(boxes_[0].buttons, int(vbCritical) + int(vbYesNo));
    EXPECT_EQ(boxes_[1].prompt, QStringLiteral("Please try activating Adrello program again!"));
    EXPECT_EQ(Started(1), QStringList{QStringLiteral("KORVAL_V020702|1|NOSPLASH|") + install_});

    boxes_.clear();
    answers_ = {vbNo};
    Main(QStringLiteral("/play:|ZZ99|Orders|-1|,,"), install_);
    EXPECT_EQ(boxes_.size(), 1u) << "No: nothing more";
    EXPECT_EQ(StartedNone().size(), 1);
}

TEST_F(LauncherTest, MailValueNotOfTheSlotFormIsNeverUsed)
{
    ServeSlot();
    // A value that would lead elsewhere, though a slot of that socket name exists.
    PublishCommandMailslot(QStringLiteral("\\\\.\\mailslot\\wxlookup\\slot1\\..\\slot1"));
    answers_ = {vbNo};
    Main(QStringLiteral("call up"), install_);
    EXPECT_EQ(Messages(), QStringList());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].prompt.contains(QStringLiteral("is not active")));
    EXPECT_TRUE(ReadTextFile(JoinPath(install_, QStringLiteral("Error1.log"))).contains(QStringLiteral("Called by bespoke : 4 call up")));
}

TEST_F(LauncherTest, CommandTheSlotCannotCarryIsToldNotSent)
{
    ServeSlot();
    struct Case {
        QString command;
        QString reason;
    };
    const Case cases[] = {
        {QStringLiteral("/play:|Ωmega|App|||"), QStringLiteral("the character 'Ω' (U+03A9) has no single-byte code")},
        {QStringLiteral("/play:|") + QString(20000, u'x'),
         QStringLiteral("the message is longer than the 16384 bytes a slot carries")},
    };
    for (const Case &c : cases) {
        boxes_.clear();
        EXPECT_EQ(Main(c.command, install_), NotDelivered);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].prompt, QStringLiteral("The command could not be handed to Adrello program: ") + c.reason);
        EXPECT_EQ(boxes_[0].buttons, int(vbCritical));
        const QString log = ReadTextFile(JoinPath(install_, QStringLiteral("Error1.log")));
        EXPECT_TRUE(log.contains(QStringLiteral("Called by bespoke : 3 ") + c.command.left(20))) << log.left(400).toStdString();
        EXPECT_TRUE(log.contains(c.reason)) << log.left(400).toStdString();
    }
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(LauncherTest, NewestVersionStartsAndTheOneBelowGoesOnlyAfterSuccess)
{
    // Name order differs from version order: case and the ".exe" ending do not count.
    Stub(QStringLiteral("korval_v010102"));
    Stub(QStringLiteral("KORVAL_V010101.exe"));
    Stub(QStringLiteral("KORVAL_V010103.EXE"));
    Stub(QStringLiteral("KORVAL_V01010.exe"));
    Stub(QStringLiteral("KORVAL_V0101030"));
    Stub(QStringLiteral("XKORVAL_V010109"));
    const QList<MainProgramFile> found = FindMainPrograms(install_);
    QStringList names;
    for (const MainProgramFile &file : found)
        names << file.fileName + u'=' + QString::number(file.version);
    EXPECT_EQ(names, (QStringList{QStringLiteral("KORVAL_V010101.exe=10101"), QStringLiteral("korval_v010102=10102"),
                                  QStringLiteral("KORVAL_V010103.EXE=10103")}));

    Main(QStringLiteral("/ZZZZ"), install_);
    EXPECT_EQ(Started(1), QStringList{QStringLiteral("KORVAL_V010103.EXE|1|/ZZZZ|") + install_});
    EXPECT_FALSE(QFileInfo::exists(JoinPath(install_, QStringLiteral("korval_v010102"))));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(install_, QStringLiteral("KORVAL_V010101.exe"))));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(install_, QStringLiteral("KORVAL_V010103.EXE"))));
}

TEST_F(LauncherTest, FailedStartDeletesNothing)
{
    Stub(QStringLiteral("KORVAL_V010101"));
    Stub(QStringLiteral("KORVAL_V010102"), false);  // cannot be run
    EXPECT_FALSE(RunMainProgram(install_, QStringLiteral("NOSPLASH")));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].prompt, QStringLiteral("Cannot start '") + install_ + QStringLiteral("/KORVAL_V010102'"));
    EXPECT_TRUE(QFileInfo::exists(JoinPath(install_, QStringLiteral("KORVAL_V010101"))));
    EXPECT_EQ(StartedNone(), QStringList());
}

TEST_F(LauncherTest, NoMainProgramNamesTheFolder)
{
    Main(QStringLiteral("/STARTUP"), install_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].prompt.contains(install_)) << boxes_[0].prompt.toStdString();
    EXPECT_EQ(boxes_[0].buttons, int(vbCritical));
}

namespace {

// The real launcher program, in the environment of the fixture.
struct LookupRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString error;  // standard error
};

LookupRun RunLookup(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess lookup;
    lookup.setProcessEnvironment(environment);
    lookup.start(QStringLiteral(KORVAL_LOOKUP_PROGRAM), arguments);
    LookupRun run;
    run.finished = lookup.waitForFinished(60000);
    run.status = lookup.exitStatus();
    run.code = lookup.exitCode();
    run.error = QString::fromUtf8(lookup.readAllStandardError());
    return run;
}

// No display of any kind, unless a case adds one.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

TEST_F(LauncherTest, RealProgramJoinsItsArgumentsAndStarts)
{
    ServeSlot();
    Stub(QStringLiteral("KORVAL_V020702"));
    InstallPathRecorded();
    auto run = [&](const QStringList &arguments) {
        const LookupRun lookup = RunLookup(arguments, NoDisplay());
        EXPECT_TRUE(lookup.finished);
        EXPECT_EQ(lookup.code, 0) << lookup.error.toStdString();
    };
    // A bespoke caller's words, split by its shell, arrive as one text with single blanks; Qt's
    // own options are not taken out of it.
    run({QStringLiteral("/play:|ZZ99|Orders|-1|,,ZZ98"), QStringLiteral("7XY")});
    run({QStringLiteral("-display"), QStringLiteral(":99")});
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("/play:|ZZ99|Orders|-1|,,ZZ98 7XY"), QStringLiteral("-display :99")}));
    run({QStringLiteral("/STARTUP")});
    EXPECT_EQ(Started(1), QStringList{QStringLiteral("KORVAL_V020702|1|/STARTUP|") + install_});
}

TEST_F(LauncherTest, RealProgramWithoutAReachableDisplayStartsNothingAndPrintsTheQuestion)
{
    Stub(QStringLiteral("KORVAL_V020702"));
    InstallPathRecorded();
    PublishCommandMailslot(CommandSlotName(7));  // nobody owns slot 7: the not-active question
    struct Case {
        const char *name;
        const char *display;   // DISPLAY, nullptr: unset
        const char *platform;  // QT_QPA_PLATFORM, nullptr: unset
    };
    const Case cases[] = {
        {"DISPLAY unset", nullptr, nullptr},
        {"DISPLAY naming no server", ":4711", nullptr},
        {"offscreen platform asked for", nullptr, "offscreen"},
    };
    for (const Case &c : cases) {
        QFile::remove(JoinPath(install_, QStringLiteral("Error1.log")));
        QProcessEnvironment environment = NoDisplay();
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        const LookupRun lookup = RunLookup({QStringLiteral("/play:|ZZ99|Orders|-1|,,")}, environment);
        ASSERT_TRUE(lookup.finished) << c.name;
        EXPECT_EQ(lookup.status, QProcess::NormalExit) << c.name << ": " << lookup.error.toStdString();
        EXPECT_EQ(lookup.code, int(NotDelivered)) << c.name;
        EXPECT_TRUE(lookup.error.contains(QStringLiteral("Adrello program: Adrello program is not active, please start by running ")))
            << c.name << ": " << lookup.error.toStdString();
        EXPECT_TRUE(lookup.error.contains(QStringLiteral("Start Adrello program?"))) << c.name;
        EXPECT_TRUE(ReadTextFile(JoinPath(install_, QStringLiteral("Error1.log")))
                        .contains(QStringLiteral("Message:\tAdrello program is not active")))
            << c.name;
    }
    EXPECT_EQ(StartedNone(), QStringList()) << "nobody answered Yes";
}

TEST_F(LauncherTest, RealProgramHandsNoOffscreenPlatformToTheProgramItStarts)
{
    InstallPathRecorded();
    const QString record = home_.path() + QStringLiteral("/platform.txt");
    const QString path = JoinPath(install_, QStringLiteral("KORVAL_V020702"));
    QFile stub(path);
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\nprintf '[%s]' \"${QT_QPA_PLATFORM-unset}\" > '" + record.toUtf8() + "'\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = NoDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const LookupRun lookup = RunLookup({QStringLiteral("/STARTUP")}, environment);
    EXPECT_EQ(lookup.code, int(Delivered)) << lookup.error.toStdString();
    QDeadlineTimer deadline(30000);
    while (!QFileInfo(record).size() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(ReadTextFile(record, QString(), QString()), QStringLiteral("[unset]"));
}

TEST_F(LauncherTest, RealProgramTellsACommandTheSlotDidNotTake)
{
    InstallPathRecorded();
    ServeSlot(false);
    // A main program that takes no messages: its slot fills up.
    const QByteArray socketPath = ipc::MailslotSocketPath(PublishedCommandMailslot()).toUtf8();
    const int filler = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(filler, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    int filled = 0;
    while (::send(filler, "x", 1, MSG_DONTWAIT) == 1)
        ++filled;
    ::close(filler);
    ASSERT_GT(filled, 0);

    struct Case {
        QString command;
        QString reason;
    };
    const Case cases[] = {
        {QStringLiteral("call up"), QStringLiteral("the slot stayed full for 5 seconds")},
        {QStringLiteral("/play:|") + QString(20000, u'x'), QStringLiteral("longer than the 16384 bytes a slot carries")},
    };
    for (const Case &c : cases) {
        const LookupRun lookup = RunLookup({c.command}, NoDisplay());
        ASSERT_TRUE(lookup.finished);
        EXPECT_EQ(lookup.code, int(NotDelivered)) << c.reason.toStdString();
        EXPECT_TRUE(lookup.error.contains(QStringLiteral("The command could not be handed to Adrello program: ")))
            << lookup.error.left(300).toStdString();
        EXPECT_TRUE(lookup.error.contains(c.reason)) << lookup.error.left(300).toStdString();
    }
    const QStringList messages = Messages();
    EXPECT_EQ(messages.size(), filled);
    EXPECT_FALSE(messages.contains(QStringLiteral("call up")));
}

TEST_F(LauncherTest, RealProgramAsksWhenTheRunningProgramNeverReadsTheCommand)
{
    InstallPathRecorded();
    Stub(QStringLiteral("KORVAL_V020702"));
    ServeSlot(false);  // a program that hangs: its slot takes the message, nobody reads it
    QElapsedTimer timer;
    timer.start();
    const LookupRun lookup = RunLookup({QStringLiteral("call up")}, NoDisplay());
    const qint64 took = timer.elapsed();
    ASSERT_TRUE(lookup.finished);
    EXPECT_EQ(lookup.code, int(NotDelivered)) << lookup.error.toStdString();
    EXPECT_TRUE(lookup.error.contains(QStringLiteral("Adrello program is not active, please start by running ")))
        << lookup.error.toStdString();
    EXPECT_GE(took, 5000) << "the launcher gives the program 5 seconds to read the command";
    EXPECT_TRUE(ReadTextFile(JoinPath(install_, QStringLiteral("Error1.log")))
                    .contains(QStringLiteral("Called by bespoke : Mail box timed out call up")));
    EXPECT_EQ(StartedNone(), QStringList()) << "nobody answered Yes";
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("call up")}) << "the message waited in the slot";
}

TEST_F(LauncherTest, RealProgramPassesOverAFifoInTheSettingsStore)
{
    InstallPathRecorded();
    const QString mail = store::SettingPath(SettingsApplication, QStringLiteral("Installed"), QStringLiteral("Mail"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mail).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(mail).constData(), 0600), 0);
    const LookupRun lookup = RunLookup({QStringLiteral("call up")}, NoDisplay());
    ASSERT_TRUE(lookup.finished) << "the launcher hung on the FIFO";
    EXPECT_EQ(lookup.code, int(NotDelivered));
    EXPECT_TRUE(lookup.error.contains(QStringLiteral("no address lookup program has run for this user")))
        << lookup.error.toStdString();
    EXPECT_TRUE(ReadTextFile(JoinPath(install_, QStringLiteral("Error1.log")))
                    .contains(QStringLiteral("Message:\tstore: passed over ") + mail + QStringLiteral(": not a regular file")));
}

TEST_F(LauncherTest, ClientInstallerSaysWhichRegistryItWrote)
{
    // An install folder with the installer and the library it registers.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVAL_CLIENTINSTALL_PROGRAM), JoinPath(install_, QStringLiteral("ClientInstall.EXE"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVAL_LIBRARY_PATH), JoinPath(install_, QStringLiteral("libTavolyPostCodeLookup.so"))));
    QFile::setPermissions(JoinPath(install_, QStringLiteral("ClientInstall.EXE")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(store::DeleteValue(store::Root::LocalMachine, kAdrello, QStringLiteral("i")));
    struct Case {
        QString machineRegistry;
        QString said;
    };
    const Case cases[] = {
        // A machine-wide store that can be written (as root, or one the user owns).
        {home_.path() + QStringLiteral("/machine"),
         QStringLiteral("ClientInstall: installed for every user of this machine in ") + install_
             + QStringLiteral(" (machine registry ") + home_.path() + QStringLiteral("/machine)\n")},
        // One nobody can write: the user's overlay takes the values.
        {QStringLiteral("/dev/null/machine"),
         QStringLiteral("ClientInstall: installed for this user in ") + install_ + QStringLiteral(" (registry ")
             + home_.path() + QStringLiteral("/user)\n")},
    };
    for (const Case &c : cases) {
        qputenv("KORVAL_MACHINE_REGISTRY", c.machineRegistry.toUtf8());
        QProcess installer;
        installer.start(JoinPath(install_, QStringLiteral("ClientInstall.EXE")), {});
        ASSERT_TRUE(installer.waitForFinished(60000));
        EXPECT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(installer.readAllStandardOutput()), c.said);
        EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("PATH")), install_);
        // The launcher's notice does not come again: the installer it asks for has run.
        EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("i")), QStringLiteral("Y"));
    }
    ServeSlot();
    EXPECT_EQ(Main(QStringLiteral("call up"), install_), Delivered);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LauncherTest, UninstallerUndoesWhatTheInstallerRecordedAndKeepsTheFiles)
{
    for (const auto &[from, name] : {std::pair{KORVAL_CLIENTINSTALL_PROGRAM, "ClientInstall.EXE"},
                                     std::pair{KORVAL_UNINSTALLCLIENT_PROGRAM, "UnInstallClient.exe"},
                                     std::pair{KORVAL_LIBRARY_PATH, "libTavolyPostCodeLookup.so"},
                                     std::pair{KORVAL_LOOKUP_PROGRAM, "lookup"}}) {
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), JoinPath(install_, QString::fromLatin1(name)))) << name;
        QFile::setPermissions(JoinPath(install_, QString::fromLatin1(name)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString classKey = QStringLiteral("SOFTWARE\\Classes\\ITavolyPostCodeCOMClass.TavolyPostCode");
    const auto run = [&](const char *name) {
        QProcess program;
        program.setProcessEnvironment(NoDisplay());
        program.start(JoinPath(install_, QString::fromLatin1(name)), {});
        EXPECT_TRUE(program.waitForFinished(60000)) << name;
        EXPECT_EQ(program.exitCode(), 0) << name << ": " << program.readAllStandardError().toStdString();
        return QString::fromUtf8(program.readAllStandardOutput());
    };
    // The machine-wide store (as root, or one the user owns), and one nobody can write, where
    // the installer wrote into the user's overlay.
    for (const QString &machine : {home_.path() + QStringLiteral("/machine"), QStringLiteral("/dev/null/machine")}) {
        SCOPED_TRACE(machine.toStdString());
        qputenv("KORVAL_MACHINE_REGISTRY", machine.toUtf8());
        const QString installer = JoinPath(install_, QStringLiteral("ClientInstall.EXE"));
        QFile::remove(installer);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVAL_CLIENTINSTALL_PROGRAM), installer));
        QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        run("ClientInstall.EXE");
        ASSERT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("PATH")), install_);
        ASSERT_FALSE(GetKeyValue(HKEY_LOCAL_MACHINE, classKey, QStringLiteral("Library")).isEmpty());
        QString yes = QStringLiteral("Y");
        ASSERT_TRUE(SetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QStringLiteral("i"), yes, false));

        EXPECT_EQ(run("UnInstallClient.exe"),
                  QStringLiteral("UnInstallClient: the client is no longer installed for this user\n"));
        for (const char *value : {"PATH", "InstVer", "i"})
            EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, kAdrello, QString::fromLatin1(value)), QString()) << value;
        EXPECT_EQ(GetKeyValue(HKEY_LOCAL_MACHINE, classKey, QStringLiteral("Library")), QString());
        for (const char *name : {"ClientInstall.EXE", "UnInstallClient.exe", "libTavolyPostCodeLookup.so", "lookup"})
            EXPECT_TRUE(QFileInfo::exists(JoinPath(install_, QString::fromLatin1(name)))) << name;
        // Nothing left to remove is no failure.
        EXPECT_EQ(run("UnInstallClient.exe"),
                  QStringLiteral("UnInstallClient: the client is no longer installed for this user\n"));

        // The launcher in the folder takes the machine as never set up for the client again: it
        // tells what it installs, runs the installer (a stub here) and passes no command on.
        QFile::remove(installer);
        Stub(QStringLiteral("ClientInstall.EXE"));
        QFile::remove(Record());
        QProcess lookup;
        lookup.setProcessEnvironment(NoDisplay());
        lookup.start(JoinPath(install_, QStringLiteral("lookup")), {QStringLiteral("call up")});
        ASSERT_TRUE(lookup.waitForFinished(60000));
        EXPECT_EQ(lookup.exitCode(), int(NotDelivered));
        const QString said = QString::fromUtf8(lookup.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("New features have been added to Tavoly Postcode Lookup")))
            << said.toStdString();
        EXPECT_EQ(Started(1), QStringList{QStringLiteral("ClientInstall.EXE|0||") + install_});
        run("UnInstallClient.exe");
    }
}

TEST_F(LauncherTest, AMainProgramThatEndsAtOnceWithAFailureIsNoStart)
{
    InstallPathRecorded();
    const QString path = JoinPath(install_, QStringLiteral("KORVAL_V020702"));
    const QString marker = home_.path() + QStringLiteral("/end-now");
    struct Case {
        const char *name;
        QByteArray script;
        ExitCode code;
        const char *told;  // a part of the one box, nullptr: no box
    };
    const Case cases[] = {
        {"ends at once with 3", "exit 3\n", NotDelivered, "KORVAL_V020702' ended at once (exit status 3): the program did not start"},
        {"ends at once with 0 (another one runs)", "exit 0\n", Delivered, nullptr},
        {"runs on", "while [ ! -e '" + marker.toUtf8() + "' ]; do sleep 0.05; done\n: > '" + marker.toUtf8() + ".seen'\n",
         Delivered, nullptr},
    };
    for (const Case &c : cases) {
        QFile stub(path);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stub.write("#!/bin/sh\n" + c.script);
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        boxes_.clear();
        EXPECT_EQ(Main(QStringLiteral("/STARTUP"), install_), c.code) << c.name;
        if (c.told) {
            ASSERT_EQ(boxes_.size(), 1u) << c.name;
            EXPECT_TRUE(boxes_[0].prompt.contains(QLatin1String(c.told))) << boxes_[0].prompt.toStdString();
            EXPECT_EQ(boxes_[0].buttons, int(vbCritical));
        } else {
            EXPECT_TRUE(boxes_.empty()) << c.name;
        }
    }
    // The one still running ends.
    QFile end(marker);
    ASSERT_TRUE(end.open(QIODevice::WriteOnly));
    end.close();
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(marker + QStringLiteral(".seen")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker + QStringLiteral(".seen")));
}

TEST_F(LauncherTest, TheRealProgramsWithoutAWorkingDisplayExitWithOneLine)
{
    // The main program itself, and the launcher that starts it, with no display and with a
    // DISPLAY nobody answers.
    InstallPathRecorded();
    const QString program = JoinPath(install_, QStringLiteral("KORVAL_V020702"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVAL_BUILD_DIR "/bin/KORVAL_V020702"), program));
    struct Case {
        const char *name;
        const char *display;  // nullptr: unset
        const char *said;
    };
    const Case cases[] = {
        {"DISPLAY unset", nullptr, "KORVAL_V020702: DISPLAY is not set; "},
        {"DISPLAY naming no server", ":4711", "KORVAL_V020702: no X server answers on DISPLAY \":4711\"; "},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment = NoDisplay();
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QProcess main;
        main.setProcessEnvironment(environment);
        main.start(program, {});
        ASSERT_TRUE(main.waitForFinished(60000)) << c.name;
        const QString said = QString::fromUtf8(main.readAllStandardError());
        EXPECT_EQ(main.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(main.exitCode(), 1) << c.name;
        EXPECT_TRUE(said.startsWith(QLatin1String(c.said))) << said.toStdString();
        EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.endsWith(u'\n'));

        const LookupRun lookup = RunLookup({QStringLiteral("/STARTUP")}, environment);
        ASSERT_TRUE(lookup.finished) << c.name;
        EXPECT_EQ(lookup.code, int(NotDelivered)) << c.name << ": " << lookup.error.toStdString();
        EXPECT_TRUE(lookup.error.contains(QLatin1String(c.said))) << lookup.error.toStdString();
        EXPECT_TRUE(lookup.error.contains(QStringLiteral("KORVAL_V020702' ended at once (exit status 1): the program did not start")))
            << lookup.error.toStdString();
    }
}
