#include "common/files.h"
#include "common/system.h"
#include "tests/support/aged_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace korval;

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList ReadLines(const QString &path)
{
    QString text = QString::fromUtf8(ReadBytes(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedTexts = Texts();
        ProgramFolder() = dir.path();
        ProgramTitle() = QStringLiteral("Tester");
        TraceStep() = QStringLiteral("step 1");
        ClearCurrentError();
    }
    void TearDown() override { Texts() = savedTexts; }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ProcessTexts savedTexts;
};

TEST_F(FilesTest, PresenceRule)
{
    WriteBytes(path("empty.flg"), "");
    WriteBytes(path("one.flg"), "x");
    QDir(dir.path()).mkdir("folder");
    EXPECT_FALSE(FileExists(path("empty.flg")));
    EXPECT_TRUE(FileExists(path("one.flg")));
    EXPECT_FALSE(FileExists(path("folder")));
    EXPECT_FALSE(FileExists(path("missing")));
    EXPECT_EQ(GetFileSizeByName(path("missing")), -1);
    EXPECT_EQ(GetFileSizeByName(path("empty.flg")), 0);
    EXPECT_EQ(GetFileSizeByName(path("folder")), -1);
}

TEST_F(FilesTest, WriteTextFileReplacesWholeAndKeepsMode)
{
    const QString file = path("License.xml");
    ASSERT_TRUE(WriteTextFile(file, QStringLiteral("first version, longer text\r\n"), 0600));
    ASSERT_TRUE(WriteTextFile(file, QStringLiteral("<a>\u00A3</a>")));
    EXPECT_EQ(ReadBytes(file), QByteArray("<a>\xC2\xA3</a>"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"License.xml"});
    EXPECT_FALSE(WriteTextFile(path("no/such/folder/file.txt"), "x"));
}

TEST_F(FilesTest, NewFilesFollowTheUmask)
{
    const mode_t saved = ::umask(077);
    const bool written = WriteTextFile(path("Definitions.xml"), QStringLiteral("x"));
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Definitions.xml")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, WritersOfOneFileInOneProcessEachReplaceItWhole)
{
    // The library's calling threads may write one file at once: every write succeeds, a reader
    // only ever sees one whole text, and no temporary file is left behind.
    constexpr int kThreads = 6;
    constexpr int kWrites = 30;
    constexpr int kSize = 20000;
    const QString file = path("shared.xml");
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const QByteArray bytes = ReadBytes(file);
            if (!bytes.isEmpty()
                && (bytes.size() != kSize
                    || std::count(bytes.begin(), bytes.end(), bytes.front()) != kSize))
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            const QString text(kSize, QChar(u'a' + t));
            for (int i = 0; i < kWrites; ++i)
                if (!WriteTextFile(file, text))
                    ++failures;
        });
    }
    for (auto &w : writers)
        w.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shared.xml"});
}

TEST_F(FilesTest, StaleTemporaryFilesOfCutShortSavesAreRemoved)
{
    const QString gone = QString::number(EndedProcessId());
    const QString self = QString::number(::getpid());
    struct Case {
        QString name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {".Definitions.xml." + gone + ".7.tmp", 30, true},   // the saving process was killed
        {".ShownSplash.flg." + gone + ".1.tmp", 2, false},   // too young to judge
        {".Definitions.xml." + self + ".3.tmp", 30, false},  // a save of this process
        {".Definitions.xml." + self + ".4.tmp", 7200, true}, // older than any save
        {"Definitions.xml", 7200, false},
        {".Definitions.xml.tmp", 7200, false},               // not a name WriteTextFile gives
        {"." + gone + ".x.tmp", 7200, false},
    };
    for (const Case &c : cases)
        PlantFile(path(c.name), c.ageSeconds);
    EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 2);
    for (const Case &c : cases)
        EXPECT_EQ(QFile::exists(path(c.name)), !c.removed) << c.name.toStdString();
}

TEST_F(FilesTest, ReadTextFileSeparatorsAndBars)
{
    WriteBytes(path("t.txt"), "a\r\nb|c\r\n");
    EXPECT_EQ(ReadTextFile(path("t.txt"), "/", "\r\n"), "a\r\nb/c\r\n");
    EXPECT_EQ(ReadTextFile(path("t.txt"), "", ""), "ab|c");
    WriteBytes(path("unix.txt"), "a\nb\rc");
    EXPECT_EQ(ReadTextFile(path("unix.txt"), "", "|"), "a|b|c|");
    WriteBytes(path("latin.txt"), "caf\xE9");
    EXPECT_EQ(ReadTextFile(path("latin.txt"), "", ""), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(ReadTextFile(path("missing.txt")), "");
}

TEST_F(FilesTest, ErrorLogLineFields)
{
    LogError(QStringLiteral("Disk\r\nfull"), 1, "two", 3.5, 250000.0);
    SetCurrentError(53, QStringLiteral("File not found"));
    LogError(QStringLiteral("  \r\n  "), "A", "", "", "", "", "F");
    EXPECT_EQ(CurrentError().number, 53);  // the caller's error state is kept

    const QStringList lines = ReadLines(path("Error1.log"));
    ASSERT_EQ(lines.size(), 2);
    const QStringList message = lines[0].split('\t');
    ASSERT_EQ(message.size(), 13);
    EXPECT_EQ(message[1], QStringLiteral("Tester") + QString(14, ' '));
    EXPECT_EQ(message[2], GetComputerNameString());
    EXPECT_EQ(message[3], GetUserNameString());
    EXPECT_EQ(message[4], "step 1");
    EXPECT_EQ(message[5], "Message:");
    EXPECT_EQ(message[6], "Disk, full");
    EXPECT_EQ(message.mid(7), (QStringList{"1", "two", "3.5", "250000", "", ""}));

    const QStringList error = lines[1].split('\t');
    ASSERT_EQ(error.size(), 14);
    EXPECT_EQ(error.mid(5), (QStringList{"Error:", "53", "File not found'", "A", "", "", "", "", "F"}));
}

TEST_F(FilesTest, TitleColumnIsTwentyCharacters)
{
    ProgramTitle() = QString(25, u'T');
    WriteLog("Activity", "started", {"v1"});
    const QStringList fields = ReadLines(path("Activity1.log")).value(0).split('\t');
    ASSERT_EQ(fields.size(), 15);
    EXPECT_EQ(fields[1], QString(20, u'T'));
    EXPECT_EQ(fields[4], "started");
    EXPECT_EQ(fields[5], "v1");
}

TEST_F(FilesTest, RotationAtTheSizeBoundary)
{
    const QByteArray big(1000001, 'x');
    WriteBytes(path("Error1.log"), big);
    for (int n = 2; n <= 5; ++n)
        WriteBytes(path(QStringLiteral("Error%1.log").arg(n)), QByteArray::number(n));
    LogError("after rotation");
    EXPECT_EQ(ReadBytes(path("Error2.log")), big);
    EXPECT_EQ(ReadBytes(path("Error3.log")), "2");
    EXPECT_EQ(ReadBytes(path("Error4.log")), "3");
    EXPECT_EQ(ReadBytes(path("Error5.log")), "4");
    EXPECT_EQ(ReadLines(path("Error1.log")).size(), 1);
    EXPECT_FALSE(QFile::exists(path("Temp.log")));

    const QByteArray exact(1000000, 'y');
    WriteBytes(path("Error1.log"), exact);
    LogError("no rotation");
    EXPECT_EQ(ReadBytes(path("Error2.log")), big);
    EXPECT_TRUE(ReadBytes(path("Error1.log")).startsWith(exact));
}

TEST_F(FilesTest, ConcurrentRotationLosesNoGeneration)
{
    // Several writers that rotate one log at a small size: every line written stays in one of
    // the five generations (far fewer than five generations' worth are written).
    constexpr int kThreads = 8;
    constexpr int kLines = 25;
    std::vector<std::thread> writers;
    const QString folder = dir.path();
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([folder, t] {
            for (int i = 0; i < kLines; ++i) {
                RotateLogs(folder, "T", 1500);
                QFile f(folder + "/T1.log");
                if (f.open(QIODevice::Append))
                    f.write(QStringLiteral("line %1-%2\r\n").arg(t).arg(i).toUtf8());
            }
        });
    }
    for (auto &w : writers)
        w.join();
    int total = 0;
    for (int n = 1; n <= 5; ++n)
        total += ReadLines(path(QStringLiteral("T%1.log").arg(n))).size();
    EXPECT_EQ(total, kThreads * kLines);
    EXPECT_FALSE(QFile::exists(path("T6.log")));
}

TEST_F(FilesTest, DataLogsNeverRotate)
{
    WriteBytes(path("SendFlg03.log"), QByteArray(1000001, 'z'));
    WriteDataLine("SendFlg03", "Desc", {"W", "Def"});
    EXPECT_FALSE(QFile::exists(path("SendFlg032.log")));
    const QByteArray tail = ReadBytes(path("SendFlg03.log")).mid(1000001);
    EXPECT_EQ(tail, "Desc\tW\tDef\t\t\t\t\r\n");
}

TEST_F(FilesTest, LogsAreClosedToOthersAndRefuseLinks)
{
    LogActivity("x");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Activity1.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString victim = path("victim.txt");
    WriteBytes(victim, "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(path("debugLog1.log")).constData()), 0);
    WriteLog("debugLog", "must not land in the victim");
    EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST_F(FilesTest, EmptyProgramFolderLogsToTheStateFolder)
{
    QTemporaryDir state;
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    ProgramFolder().clear();
    LogError("no folder");
    EXPECT_EQ(ReadLines(state.path() + "/korval/Error1.log").size(), 1);
    qputenv("XDG_STATE_HOME", saved);
}

TEST(VersionText, TwoDigitsForMinorAndRevision)
{
    EXPECT_EQ(VersionText(2, 7, 2), "2.0702");
    EXPECT_EQ(VersionText(10, 12, 3), "10.1203");
    EXPECT_EQ(GetVersionText(), "2.0702");
}

TEST(Stopwatch, WaitBlocksAndTheStopwatchCountsTheTimeInFourDecimals)
{
    // Lower bounds only: a loaded machine may wait longer, never shorter.
    struct Case {
        double seconds;
    };
    for (const Case &c : {Case{0.05}, Case{0.3}}) {
        QElapsedTimer steady;
        steady.start();
        StartStopwatch();
        Wait(c.seconds);
        const double s = StopwatchSeconds();
        const qint64 waitedMs = steady.elapsed();
        EXPECT_GE(waitedMs, qint64(c.seconds * 1000.0) - 1) << c.seconds;
        EXPECT_GE(s, c.seconds - 0.002) << c.seconds;
        EXPECT_DOUBLE_EQ(s, std::nearbyint(s * 10000.0) / 10000.0);
    }
    // Nothing to wait for: returns, and the stopwatch never reads below zero.
    StartStopwatch();
    Wait(0);
    Wait(-1);
    EXPECT_GE(StopwatchSeconds(), 0.0);
}

} // namespace
