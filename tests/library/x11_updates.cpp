// Hostile update databases applied through LMUpdateData by a caller in C that knows only the
// library's public header, in the test desktop: the choice "Apply updates from files already
// in directory" is picked with the keyboard, every archive is refused within seconds with its
// reason, the boxes are answered as a user answers them, and afterwards the data file is byte
// for byte as it was and nothing of the updates is left in the folder.
#include "library_fixture.h"
#include "x11_caller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <functional>

using korval::library::testing::FixtureFile;
using korval::library::testing::LibraryTest;
using korval::library::testing::WaitFor;
using korval::library::testing::Xdotool;
using korval::library::testing::ReadBytes;

namespace {

// Writes the hostile archives into the folder (argv[1]), one per date from 20261202 on.
const char *const MakeArchives = R"py(
import os, sqlite3, sys, zipfile
folder = sys.argv[1]
table = 'CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT)'
cases = [
    ["CREATE VIEW PAF_StreetAddress AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
     " SELECT 'KV1 2AB' AS FT_Postcode, zeroblob(100000000) AS FT_Address, '20261202' AS FT_Update FROM n"],
    ["CREATE VIEW PAF_StreetAddress AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
     " SELECT 'KV1 2AB' AS FT_Postcode, i AS FT_Address, '20261203' AS FT_Update FROM n"],
    ["CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, Other TEXT)",
     "INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'x', 'y')"],
    [table, "INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'fine', '20261205')",
     "INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', zeroblob(1000), '20261205')"],
    [table, "INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'bomb', '20261206')"],
]
for i, statements in enumerate(cases):
    name = 'UPDATE_T_2026120%d' % (i + 2)
    db_path = os.path.join(folder, '..', name + '.dat')
    db = sqlite3.connect(db_path)
    for s in statements:
        db.execute(s)
    db.commit()
    db.close()
    with zipfile.ZipFile(os.path.join(folder, name + '.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
        with z.open(name + '.dat', 'w', force_zip64=True) as f:
            f.write(open(db_path, 'rb').read())
            if i == len(cases) - 1:
                for k in range(300):
                    f.write(bytes(1024 * 1024))
    os.remove(db_path)
)py";

class CallerUpdates : public LibraryTest {
protected:
    void TearDown() override
    {
        if (caller.state() != QProcess::NotRunning) {
            caller.kill();
            caller.waitForFinished(5000);
        }
        LibraryTest::TearDown();
    }
    QString Log(const QString &prefix) const
    {
        QString text;
        for (const QString &log : QDir(DataFolder()).entryList({prefix + "*.log"}, QDir::Files))
            text += QString::fromUtf8(ReadBytes(DataFile(log)));
        return text;
    }
    QString ActiveWindowOfTheCaller()
    {
        const QString id = Xdotool({"getactivewindow"});
        if (id.isEmpty() || Xdotool({"getwindowpid", id}).toLongLong() != caller.processId())
            return QString();
        return id;
    }

    QProcess caller;
};

} // namespace

TEST_F(CallerUpdates, HostileUpdateDatabasesAreRefusedWithinSecondsAndChangeNothing)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    {
        FixtureFile street(DataFile(korval::library::ThoroughfareDataFile), korval::library::ThoroughfareSchemaSql);
        street.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address", "FT_Update"}, {"KV1 2AB", "old street", "20261101"});
        street.Insert("version", {"id", "Text"}, {"2", "20261201"});
    }
    const QByteArray before = ReadBytes(DataFile(korval::library::ThoroughfareDataFile));
    QProcess make;
    make.start(python, {"-c", QString::fromUtf8(MakeArchives), DataFolder()});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();
    const QStringList archives = QDir(DataFolder()).entryList({"UPDATE_*.zip"}, QDir::Files, QDir::Name);
    ASSERT_EQ(archives.size(), 5);

    caller.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    caller.setWorkingDirectory(DataFolder());
    caller.start(QStringLiteral(KORVAL_C_DIALOG_CALLER), {"update", DataFolder()});
    ASSERT_TRUE(caller.waitForStarted(10000));

    // The choice dialog: its first button has the focus; Tab moves it to "Apply updates from
    // files already in directory", and Space presses that.
    QString choice;
    ASSERT_TRUE(WaitFor(
        [&] {
            choice = Xdotool({"search", "--onlyvisible", "--name", "^Update Local Data$"}).section(u'\n', 0, 0);
            if (choice.isEmpty())
                return false;
            if (Xdotool({"getactivewindow"}) == choice)
                return true;
            Xdotool({"windowactivate", choice});
            return false;
        },
        20000));
    Xdotool({"key", "Tab", "space"});

    // Each archive's error box, then the failure count and "No updates to apply!": each comes
    // within seconds of the answer to the one before, and is answered with Enter.
    QStringList dismissed;
    QString last = choice;
    QElapsedTimer sinceLast;
    sinceLast.start();
    while (caller.state() != QProcess::NotRunning) {
        QString box;
        const bool shown = WaitFor(
            [&] {
                if (caller.state() == QProcess::NotRunning)
                    return true;
                box = ActiveWindowOfTheCaller();
                return !box.isEmpty() && box != last && !Xdotool({"getwindowname", box}).startsWith("Apply changes");
            },
            20000);
        ASSERT_TRUE(shown) << "no box after " << dismissed.size() << " boxes";
        if (caller.state() == QProcess::NotRunning)
            break;
        EXPECT_LT(sinceLast.elapsed(), 10000) << "box " << dismissed.size() + 1;
        Xdotool({"key", "Return"});
        // Answered once it is no longer the active window.
        ASSERT_TRUE(WaitFor([&] { return caller.state() == QProcess::NotRunning || ActiveWindowOfTheCaller() != box; }, 10000));
        dismissed << box;
        last = box;
        sinceLast.restart();
        ASSERT_LE(dismissed.size(), archives.size() + 2);
    }
    EXPECT_EQ(caller.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dismissed.size(), archives.size() + 2);
    EXPECT_EQ(QString::fromUtf8(caller.readAllStandardOutput()).trimmed(), "result=0 value=0 line1= postcode= text=");

    // Every archive refused, with its reason in the error log; the data file as it was; no
    // archive, database or journal left.
    const QString activity = Log("Activity");
    EXPECT_FALSE(activity.contains("Requesting upgrade data"));
    for (const QString &archive : archives)
        EXPECT_TRUE(activity.contains("Failed to apply " + archive)) << qPrintable(archive);
    EXPECT_TRUE(activity.contains("Failed to apply:5, please try again later"));
    const QString errors = Log("Error");
    for (const char *reason : {"PAF_StreetAddress in the update database is not a plain table",
                               "The columns of PAF_StreetAddress in the update database are not those of the data file",
                               "Record 2 of the update holds binary data in FT_Address",
                               "A file in the archive is too large: UPDATE_T_20261206.dat"})
        EXPECT_TRUE(errors.contains(QLatin1String(reason))) << reason;
    EXPECT_TRUE(ReadBytes(DataFile(korval::library::ThoroughfareDataFile)) == before);
    QStringList left = QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    left.removeIf([](const QString &f) { return f.endsWith(".log"); });
    EXPECT_EQ(left, QStringList({korval::library::ThoroughfareDataFile}));
}
