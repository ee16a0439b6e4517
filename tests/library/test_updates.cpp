// Data updates on real SQLite files and zip archives made with libzip: the choice dialog, the
// download from the fake service, the unzip rules, the merge and the version row.
#include "common/files.h"
#include "library/updates.h"
#include "library/webroad.h"
#include "library_fixture.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sqlite3.h>

using namespace korval::library;
using korval::library::testing::FixtureFile;
using korval::library::testing::LibraryTest;
using korval::library::testing::MakeZip;
using korval::library::testing::ReadBytes;
using korval::library::testing::Rows;
using korval::library::testing::ZipEntry;
using korval::test::FakeService;

namespace {

const QString Title = QStringLiteral("Prod:Update Postcode Address Data");

// Presses a button of the choice dialog once it shows ("" closes it without a button).
void AnswerChoice(const QString &button, QString *command2Text = nullptr, int tries = 0)
{
    QTimer::singleShot(10, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<frmUpdateChoose *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (command2Text)
                *command2Text = dialog->Command2->text();
            if (button.isEmpty())
                dialog->reject();
            else
                dialog->findChild<QPushButton *>(button)->click();
            return;
        }
        if (tries < 500)
            AnswerChoice(button, command2Text, tries + 1);
    });
}

class Updates : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        {
            FixtureFile street(DataFile(ThoroughfareDataFile), ThoroughfareSchemaSql);
            street.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address", "FT_Update"}, {"KV1 2AB", "old street", "20261101"});
            street.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address", "FT_Update"}, {"KV1 2AC", "other", "20261101"});
            street.Insert("version", {"id", "Text"}, {"2", "20261201"});
        }
        {
            FixtureFile full(DataFile(FullDataFile), FullSchemaSql);
            full.Insert("version", {"id", "Text"}, {"2", "20261201"});
        }
        {
            FixtureFile pz(DataFile(PostZonDataFile), PostZonSchemaSql);
            pz.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_County", "PZ_Lat", "PZ_Long"}, {"KV1 2AB", "Westmoor", "53", "-1"}, {2, 3});
            pz.Insert("version", {"id", "Text"}, {"2", "20261201"});
        }
        QDir().mkpath(TempPath(QStringLiteral("build")));
        korval::ProgramFolder() = DataFolder();
    }
    void TearDown() override
    {
        korval::ProgramFolder().clear();
        LibraryTest::TearDown();
    }

    // An update database of the type with its rows (each "key|address"), zipped into `folder`.
    QString StreetArchive(const QString &date, const QStringList &rows, const QString &folder = QString())
    {
        const QString name = "UPDATE_T_" + date;
        const QString db = TempPath("build/" + name + ".dat");
        {
            FixtureFile f(db, ThoroughfareSchemaSql);
            for (const QString &row : rows)
                f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address", "FT_Update"},
                         {row.section(u'|', 0, 0), row.section(u'|', 1, 1), date});
        }
        const QString zip = QDir(folder.isEmpty() ? DataFolder() : folder).filePath(name + ".zip");
        EXPECT_TRUE(MakeZip(zip, {{name + ".dat", ReadBytes(db)}}));
        return zip;
    }
    QString PostZonArchive(const QString &date)
    {
        const QString name = "UPDATE_Z_" + date;
        const QString db = TempPath("build/" + name + ".dat");
        {
            FixtureFile f(db, PostZonSchemaSql);
            f.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_County", "PZ_Lat", "PZ_Long", "PZ_OSRef", "PZ_Update"},
                     {"kv1 2ab", "Norbury", "53.5", "-1.25", "SK 1 2", date}, {2, 3});
            f.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_County", "PZ_Lat", "PZ_Long"}, {"KV9 9ZZ", "Norbury", "54", "-1"}, {2, 3});
        }
        const QString zip = DataFile(name + ".zip");
        EXPECT_TRUE(MakeZip(zip, {{name + ".dat", ReadBytes(db)}}));
        return zip;
    }
    void Run(const QString &F = "20261201", const QString &T = "20261201", const QString &Z = "20261201")
    {
        ZUpdateData update;
        update.Update(DataFolder(), true, QStringLiteral("Prod"), F, T, Z, true);
    }
    QStringList Prompts() const
    {
        QStringList p;
        for (const auto &b : boxes)
            p << b.prompt;
        return p;
    }
    // The files of the data folder apart from the logs.
    QStringList FolderFiles() const
    {
        QStringList files = QDir(DataFolder()).entryList(QDir::Files, QDir::Name);
        files.removeIf([](const QString &f) { return f.endsWith(".log"); });
        return files;
    }
    QStringList Street() const { return Rows(DataFile(ThoroughfareDataFile), "SELECT FT_Postcode, FT_Address FROM PAF_StreetAddress ORDER BY 1"); }
    QString Version(const QString &file) const { return Rows(DataFile(file), "SELECT Text FROM version WHERE id = 2").value(0); }
};

} // namespace

TEST_F(Updates, NothingToApply)
{
    Run();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "No updates to apply!");
    EXPECT_EQ(boxes[0].title, Title);
    EXPECT_EQ(boxes[0].buttons, korval::vbInformation);
}

TEST_F(Updates, ANewerStreetArchiveIsMergedAndStampsTheVersion)
{
    StreetArchive("20261202", {"kv1 2ab|new street", "KV1 2AD|added"});
    Run();
    // The existing key keeps its row (and its spelling); a new key adds one.
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|new street", "KV1 2AC|other", "KV1 2AD|added"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261202");
    EXPECT_EQ(Version(FullDataFile), "20261201");
    EXPECT_EQ(FolderFiles(), QStringList({FullDataFile, PostZonDataFile, ThoroughfareDataFile}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Files applied:1 ok \r\n\r\nThourghfare PAF 02 Dec 2026 2 records\r\n");
    EXPECT_EQ(boxes[0].buttons, korval::vbInformation);
}

TEST_F(Updates, AnArchiveNotNewerIsDeletedWithoutAMerge)
{
    StreetArchive("20261201", {"KV1 2AB|same day"});
    StreetArchive("20261130", {"KV1 2AB|older"});
    Run();
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261201");
    EXPECT_EQ(FolderFiles().filter("UPDATE_"), QStringList());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Files applied:2 ok \r\n\r\nThourghfare PAF 30 Nov 2026 0 records\r\n"
                               "Thourghfare PAF 01 Dec 2026 0 records\r\n");
}

TEST_F(Updates, ATypeWithoutADataFileIsNeverMerged)
{
    QFile::remove(DataFile(PostZonDataFile));
    PostZonArchive("20261202");
    Run("20261201", "20261201", "");
    EXPECT_FALSE(QFile::exists(DataFile(PostZonDataFile)));
    EXPECT_EQ(FolderFiles().filter("UPDATE_"), QStringList());
}

TEST_F(Updates, PostZonColumnsAreCopiedWithTheirTypes)
{
    PostZonArchive("20261203");
    Run();
    EXPECT_EQ(Rows(DataFile(PostZonDataFile), "SELECT PZ_Postcode, PZ_County, typeof(PZ_Lat), PZ_Lat, PZ_Long, PZ_OSRef, PZ_Update "
                                              "FROM PAF_PostZon ORDER BY 1"),
              QStringList({"KV1 2AB|Norbury|real|53.5|-1.25|SK 1 2|20261203", "KV9 9ZZ|Norbury|real|54.0|-1.0|NULL|NULL"}));
    EXPECT_EQ(Version(PostZonDataFile), "20261203");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Files applied:1 ok \r\n\r\nPostZon Data 03 Dec 2026 2 records\r\n");
}

TEST_F(Updates, OneFailureOfThree)
{
    StreetArchive("20261202", {"KV1 2AB|second"});
    StreetArchive("20261203", {});  // no rows: fails
    StreetArchive("20261204", {"KV1 2AB|fourth"});
    Run();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Err : 0\r\nThe update holds no records\r\n\r\nAt position : Update:UpdateData:"));
    EXPECT_EQ(boxes[0].buttons, korval::vbCritical);
    EXPECT_EQ(boxes[1].prompt, "Failed to apply:1, please try again later ");
    EXPECT_EQ(boxes[1].buttons, korval::vbCritical);
    EXPECT_EQ(boxes[2].prompt, "Files applied:2 ok \r\n\r\nThourghfare PAF 02 Dec 2026 1 records\r\n"
                               "Thourghfare PAF 04 Dec 2026 1 records\r\n");
    EXPECT_EQ(Street().first(), "KV1 2AB|fourth");
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261204");
    // The failed archive and its database are deleted like the others.
    EXPECT_EQ(FolderFiles().filter("UPDATE_"), QStringList());
    EXPECT_TRUE(QFile::exists(korval::JoinPath(DataFolder(), "Error1.log")));
}

TEST_F(Updates, AFailedMergeLeavesTheDataFileAsItWas)
{
    // A row the target refuses (no key) fails the merge after the first row was written.
    const QString db = TempPath("build/UPDATE_T_20261205.dat");
    {
        FixtureFile f(db, "CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT);");
        f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AB", "changed"});
        f.Exec("INSERT INTO PAF_StreetAddress (FT_Address) VALUES ('no key')");
    }
    ASSERT_TRUE(MakeZip(DataFile("UPDATE_T_20261205.zip"), {{"UPDATE_T_20261205.dat", ReadBytes(db)}}));
    Run();
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261201");
    EXPECT_EQ(Prompts().mid(1), QStringList({"Failed to apply:1, please try again later ", "No updates to apply!"}));
}

TEST_F(Updates, AnArchiveGivesOnlyItsOwnDatabase)
{
    const QString db = TempPath("build/x.dat");
    {
        FixtureFile f(db, ThoroughfareSchemaSql);
        f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AE", "from archive"});
    }
    const QString zip = TempPath("build/UPDATE_T_20261206.zip");
    ASSERT_TRUE(MakeZip(zip, {{"UPDATE_T_20261206.dat", ReadBytes(db)},
                              {"../escaped.txt", "x"},
                              {"sub/inner.txt", "x"},
                              {"sub/", ""},
                              {"link.txt", "/etc/passwd", 0120777},
                              {"PAF_THOURGHFARE.dat", "replaced"},
                              {"update_t_20261206.dat", "another case"},
                              {"notes.txt", "kept", 0100644}}));
    const QString out = TempPath("out");
    QDir().mkpath(out);
    QString failure;
    ASSERT_TRUE(UnzipFile(QString(), "Unziping file", zip, out, QString(), true, &failure)) << qPrintable(failure);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name),
              QStringList({"UPDATE_T_20261206.dat"}));
    EXPECT_EQ(ReadBytes(QDir(out).filePath("UPDATE_T_20261206.dat")), ReadBytes(db));
    EXPECT_FALSE(QFile::exists(TempPath("escaped.txt")));
    // Without overwrite an existing file stays; a link of the database's name is replaced,
    // never written through.
    const QString dat = QDir(out).filePath("UPDATE_T_20261206.dat");
    QFile::remove(dat);
    QFile mine(QDir(out).filePath("mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    ASSERT_TRUE(QFile::link(mine.fileName(), dat));
    ASSERT_TRUE(UnzipFile(QString(), "Unziping file", zip, out, QString(), false));
    EXPECT_EQ(ReadBytes(mine.fileName()), "mine");
    ASSERT_TRUE(UnzipFile(QString(), "Unziping file", zip, out, QString(), true));
    EXPECT_EQ(ReadBytes(mine.fileName()), "mine");
    EXPECT_FALSE(QFileInfo(dat).isSymLink());
    EXPECT_EQ(ReadBytes(dat), ReadBytes(db));

    struct Bad {
        const char *why;
        QList<ZipEntry> entries;
        const char *failure;
    };
    const Bad bad[] = {
        {"no entry of the name", {{"UPDATE_T_20261207.dat", ReadBytes(db)}}, "The archive holds no file UPDATE_T_20261206.dat"},
        {"the entry is a link", {{"UPDATE_T_20261206.dat", "/etc/passwd", 0120777}}, "The archive holds no file"},
        {"the entry is no database", {{"UPDATE_T_20261206.dat", "#!/bin/sh\necho replaced\n", 0100755}}, "no update database"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.why);
        const QString other = TempPath("other");
        QDir(other).removeRecursively();
        QDir().mkpath(other);
        ASSERT_TRUE(MakeZip(zip, b.entries));
        EXPECT_FALSE(UnzipFile(QString(), "Unziping file", zip, other, QString(), true, &failure));
        EXPECT_TRUE(failure.contains(QLatin1String(b.failure))) << qPrintable(failure);
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden), QStringList());
    }

    // Not an archive at all.
    QFile notZip(TempPath("build/UPDATE_T_20261208.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("not a zip");
    notZip.close();
    EXPECT_FALSE(UnzipFile(QString(), "Unziping file", notZip.fileName(), out, QString(), true, &failure));
    EXPECT_TRUE(failure.startsWith("Cannot open "));
}

// Every entry of a folder: its name, and for a link where it points, for a file its bytes and
// whether it can be run.
static QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        if (info.isSymLink())
            files[info.fileName()] = "link to " + info.symLinkTarget().toUtf8();
        else
            files[info.fileName()] = (info.isExecutable() ? "x:" : "-:") + ReadBytes(info.filePath());
    }
    return files;
}

TEST_F(Updates, OnlyTheDataMergesAndEveryOtherFileStaysAsItWas)
{
    // The data folder is the install folder of the main program: its programs, library and
    // settings files sit beside the data files.
    auto write = [this](const QString &name, const QByteArray &bytes, QFile::Permissions extra = {}) {
        QFile f(DataFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        f.setPermissions(f.permissions() | extra);
    };
    write("KORVAL_V020702", "\x7f" "ELF the program", QFile::ExeOwner);
    write("lookup", "\x7f" "ELF the launcher", QFile::ExeOwner);
    write("libTavolyPostCodeLookup.so.2.7.2", "\x7f" "ELF the library");
    ASSERT_TRUE(QFile::link("libTavolyPostCodeLookup.so.2.7.2", DataFile("libTavolyPostCodeLookup.so.2")));
    ASSERT_TRUE(QFile::link("libTavolyPostCodeLookup.so.2", DataFile("libTavolyPostCodeLookup.so")));
    write("Definitions.xml", "<definitions/>");
    write("License.xml", "<account>1</account>");
    write("RegServerProxySettings.xml", "<proxy></proxy>");

    const QString zip = StreetArchive("20261202", {"KV1 2AB|new street"});
    const QByteArray dat = ReadBytes(TempPath("build/UPDATE_T_20261202.dat"));
    const QByteArray script = "#!/bin/sh\necho replaced\n";
    ASSERT_TRUE(MakeZip(zip, {{"KORVAL_V020702", script, 0100755},
                              {"lookup", script, 0100755},
                              {"libTavolyPostCodeLookup.so", "not a library"},
                              {"libTavolyPostCodeLookup.so.2", "not a library", 0100644},
                              {"Definitions.xml", "<replaced/>"},
                              {"License.xml", "<account>666</account>"},
                              {"RegServerProxySettings.xml", "<proxy>evil:3128</proxy>"},
                              {"UPDATE_T_20261202.dat", dat, 0100644},
                              {"extra.bin", QByteArray(4 * 1024 * 1024, 'z')}}));
    QMap<QString, QByteArray> before = Snapshot(DataFolder());
    before.remove("UPDATE_T_20261202.zip");
    before.remove(ThoroughfareDataFile);

    Run();
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|new street", "KV1 2AC|other"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261202");
    EXPECT_TRUE(Prompts().last().startsWith("Files applied:1 ok ")) << qPrintable(Prompts().join(" / "));
    QMap<QString, QByteArray> after = Snapshot(DataFolder());
    after.remove(ThoroughfareDataFile);
    after.removeIf([](const auto &entry) { return entry.key().endsWith(".log"); });
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before);
    // The refused entries are named in the activity log.
    const QByteArray log = ReadBytes(DataFile("Activity1.log"));
    for (const char *name : {"KORVAL_V020702", "License.xml", "extra.bin"})
        EXPECT_TRUE(log.contains(QByteArray("Refused from the archive UPDATE_T_20261202.zip: ") + name)) << name;
}

TEST_F(Updates, AnEntryWithPermissionsAndNoFileTypeApplies)
{
    // Python's zipfile.writestr stores 0600 with no file type bits; unzip makes a plain file of it.
    const QString zip = StreetArchive("20261203", {"KV1 2AF|written by a script"});
    const QByteArray dat = ReadBytes(TempPath("build/UPDATE_T_20261203.dat"));
    ASSERT_TRUE(MakeZip(zip, {{"UPDATE_T_20261203.dat", dat, 0600}}));
    Run();
    EXPECT_EQ(Prompts(), QStringList({"Files applied:1 ok \r\n\r\nThourghfare PAF 03 Dec 2026 1 records\r\n"}));
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other", "KV1 2AF|written by a script"}));
    EXPECT_EQ(FolderFiles(), QStringList({FullDataFile, PostZonDataFile, ThoroughfareDataFile}));
}

TEST_F(Updates, AnArchiveWrittenByPythonsZipfileApplies)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    const QString zip = StreetArchive("20261204", {"KV1 2AG|from python"});
    QFile::remove(zip);
    QProcess process;
    process.start(python, {"-c",
                           "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    z.writestr('UPDATE_T_20261204.dat', open(sys.argv[2], 'rb').read())\n"
                           "    z.writestr('KORVAL_V020702', '#!/bin/sh\\n')\n",
                           zip, TempPath("build/UPDATE_T_20261204.dat")});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    Run();
    EXPECT_EQ(Prompts(), QStringList({"Files applied:1 ok \r\n\r\nThourghfare PAF 04 Dec 2026 1 records\r\n"}));
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other", "KV1 2AG|from python"}));
    EXPECT_EQ(FolderFiles(), QStringList({FullDataFile, PostZonDataFile, ThoroughfareDataFile}));
}

TEST_F(Updates, ADamagedArchiveCountsAsFailed)
{
    QFile bad(DataFile("UPDATE_T_20261207.zip"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PK but not really");
    bad.close();
    Run();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].prompt.startsWith("Err : 0\r\nCannot open " + DataFile("UPDATE_T_20261207.zip") + ": "))
        << qPrintable(boxes[0].prompt);
    EXPECT_EQ(Prompts().mid(1), QStringList({"Failed to apply:1, please try again later ", "No updates to apply!"}));
    EXPECT_FALSE(QFile::exists(DataFile("UPDATE_T_20261207.zip")));
}

// Update databases made by an attacker, each written by Python's sqlite3 module: every one is
// refused within seconds with its reason, the data files stay byte for byte as they were and
// nothing of the update is left in the folder.
TEST_F(Updates, HostileUpdateDatabasesAreRefusedAndChangeNothing)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name;
        const char *script;  // makes the database sys.argv[1]; the bomb also writes the archive sys.argv[2]
        const char *reason;
    };
    const char *table = "CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT);";
    const QByteArray plain = QByteArray("db.execute('") + table + "')\n";
    const QByteArray bigText = plain + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'fine', '20261202')\")\n";
    const Case cases[] = {
        {"a view of large zero-filled rows",
         "db.execute(\"CREATE VIEW PAF_StreetAddress AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
         " SELECT 'KV1 2AB' AS FT_Postcode, zeroblob(100000000) AS FT_Address, '20261202' AS FT_Update FROM n\")\n",
         "PAF_StreetAddress in the update database is not a plain table"},
        {"an endless recursive view",
         "db.execute(\"CREATE VIEW PAF_StreetAddress AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
         " SELECT 'KV1 2AB' AS FT_Postcode, i AS FT_Address, '20261202' AS FT_Update FROM n\")\n",
         "PAF_StreetAddress in the update database is not a plain table"},
        {"a virtual table",
         "db.execute('CREATE VIRTUAL TABLE PAF_StreetAddress USING fts5(FT_Postcode, FT_Address, FT_Update)')\n"
         "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'x', '20261202')\")\n",
         "PAF_StreetAddress in the update database is not a plain table"},
        {"wrong columns",
         "db.execute('CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, Other TEXT)')\n"
         "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AB', 'x', 'y')\")\n",
         "The columns of PAF_StreetAddress in the update database are not those of the data file"},
        {"a generated column beside the right ones",
         "db.execute('CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT,"
         " Big BLOB GENERATED ALWAYS AS (zeroblob(100000000)) VIRTUAL)')\n"
         "db.execute(\"INSERT INTO PAF_StreetAddress (FT_Postcode) VALUES ('KV1 2AB')\")\n",
         "The columns of PAF_StreetAddress in the update database are not those of the data file"},
        {"no table of the type",
         "db.execute('CREATE TABLE PAF_FULLAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT)')\n",
         "The update database holds no table PAF_StreetAddress"},
        {"binary values", nullptr, "Record 2 of the update holds binary data in FT_Address"},
        {"a DEL in an address, which would be typed as the Delete key", nullptr,
         "Record 2 of the update holds a control character in FT_Address"},
        {"a C1 control character in an address", nullptr,
         "Record 2 of the update holds a control character in FT_Address"},
        {"a text longer than an address", nullptr, "Record 2 of the update holds a text too long for FT_Address"},
        {"a row longer than SQLite is let read", nullptr, "string or blob too big"},
        {"keys not in the form of the data files", nullptr,
         "Record 2 of the update holds a postcode key that is not in the form of the data files: \"$(touch /tmp/x)\""},
        {"a key with a sign that only folds to a letter", nullptr,
         "Record 2 of the update holds a postcode key that is not in the form of the data files: \"\u212aV1 2AB\""},
        {"a zip bomb", nullptr, "A file in the archive is too large: UPDATE_T_20261202.dat"},
    };
    const QByteArray scripts[] = {
        {}, {}, {}, {}, {}, {},
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', zeroblob(1000), '20261202')\")\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', '7\\x7f\\x7f High Street', '20261202')\")\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', '7\\x9b High Street', '20261202')\")\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', ?, '20261202')\", ('x' * (1024 * 1024 + 1),))\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AC', ?, '20261202')\", ('x' * (20 * 1024 * 1024),))\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('$(touch /tmp/x)', 'x', '20261202')\")\n",
        bigText + "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('\\u212aV1 2AB', 'x', '20261202')\")\n",
        bigText + "db.commit()\n"
                  "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    with z.open('UPDATE_T_20261202.dat', 'w', force_zip64=True) as f:\n"
                  "        f.write(open(sys.argv[1], 'rb').read())\n"
                  "        for i in range(300):\n"
                  "            f.write(bytes(1024 * 1024))\n",
    };
    const QStringList data{FullDataFile, PostZonDataFile, ThoroughfareDataFile};
    QMap<QString, QByteArray> before;
    for (const QString &file : data)
        before[file] = ReadBytes(DataFile(file));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        boxes.clear();
        const QString db = TempPath("build/UPDATE_T_20261202.dat");
        const QString zip = DataFile("UPDATE_T_20261202.zip");
        QFile::remove(db);
        const QByteArray body = c.script ? QByteArray(c.script) : scripts[i];
        QProcess process;
        process.start(python, {"-c", "import sqlite3, sys, zipfile\ndb = sqlite3.connect(sys.argv[1])\n" + QString::fromUtf8(body)
                                         + "db.commit()\ndb.close()\n",
                               db, zip});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        if (!QFile::exists(zip)) {
            ASSERT_TRUE(MakeZip(zip, {{"UPDATE_T_20261202.dat", ReadBytes(db)}}));
        }

        QElapsedTimer timer;
        timer.start();
        Run();
        EXPECT_LT(timer.elapsed(), 10000);
        ASSERT_EQ(boxes.size(), 3) << qPrintable(Prompts().join(" / "));
        EXPECT_TRUE(boxes[0].prompt.startsWith("Err : ")) << qPrintable(boxes[0].prompt);
        EXPECT_TRUE(boxes[0].prompt.contains(QString::fromUtf8(c.reason))) << qPrintable(boxes[0].prompt);
        EXPECT_EQ(boxes[0].buttons, korval::vbCritical);
        EXPECT_EQ(Prompts().mid(1), QStringList({"Failed to apply:1, please try again later ", "No updates to apply!"}));
        for (const QString &file : data)
            EXPECT_TRUE(ReadBytes(DataFile(file)) == before[file]) << qPrintable(file);
        EXPECT_EQ(FolderFiles(), data);
    }
}

TEST_F(Updates, APostZonUpdateTakesNumbersOnlyWhereTheFileKeepsThem)
{
    const QString db = TempPath("build/UPDATE_Z_20261202.dat");
    const QByteArray before = ReadBytes(DataFile(PostZonDataFile));
    {
        FixtureFile f(db, PostZonSchemaSql);
        f.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_Lat", "PZ_Long"}, {"KV1 2AB", "53", "-1"}, {1, 2});
        f.Exec("CREATE TABLE t (x)");
        f.Insert("PAF_PostZon", {"PZ_Postcode", "PZ_Lat", "PZ_Long"}, {"KV1 2AC", "north", "-1"}, {2});
    }
    ASSERT_TRUE(MakeZip(DataFile("UPDATE_Z_20261202.zip"), {{"UPDATE_Z_20261202.dat", ReadBytes(db)}}));
    Run();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].prompt.contains("Record 2 of the update holds a text where PZ_Lat holds a number")) << qPrintable(boxes[0].prompt);
    EXPECT_TRUE(ReadBytes(DataFile(PostZonDataFile)) == before);
    EXPECT_EQ(FolderFiles(), QStringList({FullDataFile, PostZonDataFile, ThoroughfareDataFile}));
}

TEST_F(Updates, AnUpdateDatabaseInWriteAheadModeWithALargeSchemaAppliesAndLeavesNothingBeside)
{
    // Reading such a database makes SQLite create its "-wal" and "-shm" files beside it; its
    // other tables are read with the schema, within the time bound of a step.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    const QString db = TempPath("build/UPDATE_T_20261202.dat");
    QProcess process;
    process.start(python, {"-c",
                           "import sqlite3, sys\n"
                           "db = sqlite3.connect(sys.argv[1])\n"
                           "db.execute('PRAGMA journal_mode=WAL')\n"
                           "db.execute('CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT, FT_Address TEXT, FT_Update TEXT)')\n"
                           "db.execute(\"INSERT INTO PAF_StreetAddress VALUES ('KV1 2AD', 'wal', '20261202')\")\n"
                           "for i in range(500):\n"
                           "    db.execute('CREATE TABLE extra%d (a TEXT, b TEXT)' % i)\n"
                           "db.commit()\n"
                           "db.close()\n",
                           db});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    ASSERT_TRUE(MakeZip(DataFile("UPDATE_T_20261202.zip"), {{"UPDATE_T_20261202.dat", ReadBytes(db)}}));
    Run();
    EXPECT_EQ(Prompts(), QStringList({"Files applied:1 ok \r\n\r\nThourghfare PAF 02 Dec 2026 1 records\r\n"}));
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other", "KV1 2AD|wal"}));
    EXPECT_EQ(QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden).filter("UPDATE_"), QStringList());
}

TEST_F(Updates, KeysInEveryPostcodeFormOfTheDataFilesApply)
{
    StreetArchive("20261202", {"K1  2AA|two", "KV1 2AB|three", "KV123AB|four", "kv1 2ae|lower", "GIR 0AA|giro", "KV1A2AB|five"});
    Run();
    EXPECT_EQ(Prompts(), QStringList({"Files applied:1 ok \r\n\r\nThourghfare PAF 02 Dec 2026 6 records\r\n"}));
    EXPECT_EQ(Street(), QStringList({"GIR 0AA|giro", "K1  2AA|two", "KV1 2AB|three", "KV1 2AC|other", "kv1 2ae|lower",
                                     "KV123AB|four", "KV1A2AB|five"}));
}

TEST_F(Updates, ARowWhosePostcodeIsNoneIsNamedByItsNumberAndPostcode)
{
    // Outward codes without a digit other than GIR's, or an inward code out of its form.
    for (const char *key : {"ABC 0AA", "GIR 0A1", "GIRO0AA", "1V1 2AB"}) {
        SCOPED_TRACE(key);
        boxes.clear();
        StreetArchive("20261202", {"ZZ9 9ZZ|good", QString::fromLatin1(key) + "|bad"});
        Run();
        ASSERT_FALSE(boxes.isEmpty());
        // Read in key order: the bad row comes first.
        EXPECT_TRUE(boxes[0].prompt.contains(QStringLiteral("Record 1 of the update holds a postcode key that is not in the form"
                                                            " of the data files: \"%1\"").arg(QString::fromLatin1(key))))
            << qPrintable(boxes[0].prompt);
        EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other"}));
    }
}

TEST_F(Updates, AnArchiveHoldingItsDatabaseTwiceIsRefused)
{
    const QString db = TempPath("build/one.dat");
    {
        FixtureFile f(db, ThoroughfareSchemaSql);
        f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AE", "first"});
    }
    const QString other = TempPath("build/other.dat");
    {
        FixtureFile f(other, ThoroughfareSchemaSql);
        f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AE", "second"});
    }
    // libzip writes no name twice: the second entry is written under a name of the same length
    // and renamed in the archive's bytes (its local header and the central directory).
    const QString zip = DataFile("UPDATE_T_20261206.zip");
    ASSERT_TRUE(MakeZip(zip, {{"UPDATE_T_20261206.dat", ReadBytes(db)}, {"UPDATE_T_20261206.daX", ReadBytes(other)}}));
    {
        QByteArray bytes = ReadBytes(zip);
        ASSERT_EQ(bytes.count("UPDATE_T_20261206.daX"), 2);
        bytes.replace("UPDATE_T_20261206.daX", "UPDATE_T_20261206.dat");
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString out = TempPath("out");
    QDir().mkpath(out);
    QString failure;
    EXPECT_FALSE(UnzipFile(QString(), QString(), zip, out, QString(), true, &failure));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("The archive holds the file UPDATE_T_20261206.dat twice"))) << qPrintable(failure);
    EXPECT_TRUE(QDir(out).isEmpty());
    // Through the update: refused, and the data file is as it was.
    Run();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes[0].prompt.contains(QStringLiteral("twice"))) << qPrintable(boxes[0].prompt);
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other"}));
}

TEST_F(Updates, TheDatabaseOfAnArchiveIsBoundByTheCeilingAndThePackedSize)
{
    // 3 MB of database that packs well: inside the packed-size ratio.
    const QString db = TempPath("build/UPDATE_T_20261206.dat");
    {
        FixtureFile f(db, ThoroughfareSchemaSql);
        f.Insert("PAF_StreetAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AE", QString(3 * 1024 * 1024 - 8192, u'a')});
    }
    const qint64 size = QFileInfo(db).size();
    const QString zip = TempPath("build/UPDATE_T_20261206.zip");
    ASSERT_TRUE(MakeZip(zip, {{"UPDATE_T_20261206.dat", ReadBytes(db)}}));
    const QString out = TempPath("out");
    QDir().mkpath(out);
    struct Restore {
        ~Restore() { SetArchiveEntryCeiling(0); }
    } restore;
    EXPECT_EQ(ArchiveEntryCeiling(), qint64(16) * 1024 * 1024 * 1024);
    QString failure;
    SetArchiveEntryCeiling(size - 1);
    EXPECT_FALSE(UnzipFile(QString(), QString(), zip, out, QString(), true, &failure));
    EXPECT_EQ(failure, QStringLiteral("A file in the archive is too large: UPDATE_T_20261206.dat"));
    EXPECT_TRUE(QDir(out).isEmpty());
    SetArchiveEntryCeiling(size);
    EXPECT_TRUE(UnzipFile(QString(), QString(), zip, out, QString(), true, &failure)) << qPrintable(failure);
    EXPECT_EQ(QFileInfo(QDir(out).filePath("UPDATE_T_20261206.dat")).size(), size);
}

TEST_F(Updates, TheUpdateDatabaseIsOpenedDefensiveWithoutTrustedSchemaViewsTriggersOrExtensions)
{
    const QString db = TempPath("build/UPDATE_T_20261206.dat");
    {
        FixtureFile f(db, ThoroughfareSchemaSql);
    }
    const QList<QPair<int, int>> options = UpdateDatabaseOptions(db);
    const QList<QPair<int, int>> expected = {{SQLITE_DBCONFIG_DEFENSIVE, 1}, {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                             {SQLITE_DBCONFIG_ENABLE_VIEW, 0}, {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                             {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
    EXPECT_EQ(options, expected);
    EXPECT_TRUE(UpdateDatabaseOptions(TempPath("build/missing.dat")).isEmpty());
}

TEST_F(Updates, OnlyArchivesNamedAsUpdatesAreTaken)
{
    for (const char *name : {"UPDATE_X_20261202.zip", "UPDATE_T_2026120.zip", "UPDATE_T_20261202.ZIP", "update_t_20261202.zip"}) {
        QFile f(DataFile(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    Run();
    EXPECT_EQ(Prompts(), QStringList({"No updates to apply!"}));
    EXPECT_EQ(FolderFiles().filter("UPDATE_", Qt::CaseInsensitive).size(), 4);
}

TEST_F(Updates, TheChoiceDialog)
{
    StreetArchive("20261202", {"KV1 2AB|new street"});
    struct Case {
        QString button;
        bool applied;
    };
    // Cancel and a close without a button do nothing; the folder choice applies.
    for (const Case &c : {Case{"Command3", false}, Case{"", false}, Case{"Command2", true}}) {
        SCOPED_TRACE(qPrintable(c.button));
        boxes.clear();
        QString command2;
        AnswerChoice(c.button, &command2);
        ZUpdateData update;
        update.Update(DataFolder(), true, QStringLiteral("Prod"), "20261201", "20261201", "20261201", false);
        EXPECT_EQ(command2, "Apply updates from files already in directory\n" + DataFolder());
        EXPECT_EQ(QFile::exists(DataFile("UPDATE_T_20261202.zip")), !c.applied);
        EXPECT_EQ(boxes.size(), c.applied ? 1 : 0);
    }
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261202");
}

class UpdateDownloads : public Updates {
protected:
    void SetUp() override
    {
        Updates::SetUp();
        ASSERT_TRUE(fake.start());
        SetTransferTimeLimit(2000);
    }
    void TearDown() override
    {
        SetTransferTimeLimit(30000);
        Updates::TearDown();
    }
    void Download()
    {
        AnswerChoice("Command1");
        ZUpdateData update;
        update.ServerURL = fake.baseUrl();
        update.Update(DataFolder(), true, QStringLiteral("Prod"), "20261201", "20261201", "20261201", false);
    }
    QStringList Paths() const
    {
        QStringList p;
        for (const auto &r : fake.requests())
            p << r.path;
        return p;
    }
    FakeService fake;
};

TEST_F(UpdateDownloads, DownloadsUntilOneFailsThenAppliesWhatIsThere)
{
    const QString built = StreetArchive("20261202", {"KV1 2AB|downloaded"}, TempPath("build"));
    fake.setReply("/files/UPDATE_T_20261202.zip", ReadBytes(built));
    StreetArchive("20261203", {"KV1 2AC|was already here"});
    const QString base = fake.baseUrl();
    fake.setReply("/xmlservice/UpdateDataList.aspx",
                  ("<Confirm>Yes</Confirm><list>" + base + "/files/UPDATE_T_20261202.zip|1|Street|" + base
                   + "/files/UPDATE_T_20261209.zip|2|Missing|" + base + "/files/UPDATE_F_20261209.zip|3|Never|</list>")
                      .toUtf8());
    Download();
    EXPECT_EQ(Paths(), QStringList({"/xmlservice/UpdateDataList.aspx", "/files/UPDATE_T_20261202.zip", "/files/UPDATE_T_20261209.zip"}));
    const auto list = fake.requests().first();
    EXPECT_EQ(list.value("f"), "20261201");
    EXPECT_EQ(list.value("t"), "20261201");
    EXPECT_EQ(list.value("z"), "20261201");
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|downloaded", "KV1 2AC|was already here"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261203");
    EXPECT_EQ(FolderFiles().filter("UPDATE_"), QStringList());
    EXPECT_EQ(Prompts(), QStringList({"Files applied:2 ok \r\n\r\nThourghfare PAF 02 Dec 2026 1 records\r\n"
                                      "Thourghfare PAF 03 Dec 2026 1 records\r\n"}));
}

TEST_F(UpdateDownloads, OnlyWebAddressesAndArchiveNamesAreDownloaded)
{
    const QString base = fake.baseUrl();
    for (const QString &entry : {QStringLiteral("file:///etc/UPDATE_T_20261202.zip|1|x|"),
                                 base + "/files/../../evil.sh|1|x|", base + "/files/PAF_FULL.dat|1|x|"}) {
        SCOPED_TRACE(qPrintable(entry));
        boxes.clear();
        fake.clearRequests();
        fake.setReply("/xmlservice/UpdateDataList.aspx", ("<Confirm>Yes</Confirm><list>" + entry + "</list>").toUtf8());
        Download();
        EXPECT_EQ(Paths(), QStringList({"/xmlservice/UpdateDataList.aspx"}));
        EXPECT_EQ(Prompts(), QStringList({"No updates to apply!"}));
    }
    EXPECT_EQ(FolderFiles(), QStringList({FullDataFile, PostZonDataFile, ThoroughfareDataFile}));
}

TEST_F(UpdateDownloads, AnEmptyListAppliesTheFolderAndAnUnconfirmedOneStops)
{
    StreetArchive("20261202", {"KV1 2AB|local"});
    fake.setReply("/xmlservice/UpdateDataList.aspx", "<Confirm>Yes</Confirm><list></list>");
    Download();
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261202");
    EXPECT_EQ(boxes.size(), 1);

    boxes.clear();
    StreetArchive("20261203", {"KV1 2AB|local"});
    fake.setReply("/xmlservice/UpdateDataList.aspx", "<html>proxy page</html>");
    Download();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Cannot contact server, please check internet connection and try again!");
    EXPECT_EQ(boxes[0].buttons, korval::vbCritical);
    EXPECT_EQ(boxes[0].title, Title);
    EXPECT_TRUE(QFile::exists(DataFile("UPDATE_T_20261203.zip")));
}

TEST_F(UpdateDownloads, ADownloadCancelledWithItsButtonLeavesNoPartialFileAndTheOldDate)
{
    // A server that announces an archive, sends the start of it and then waits.
    QTcpServer slow;
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    QObject::connect(&slow, &QTcpServer::newConnection, &slow, [&slow] {
        QTcpSocket *socket = slow.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n\r\n"
                          + QByteArray(1000, 'x'));
        });
    });
    const QString archive = DataFile("UPDATE_T_20261202.zip");
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/UPDATE_T_20261202.zip").arg(slow.serverPort());
    fake.setReply("/xmlservice/UpdateDataList.aspx", ("<Confirm>Yes</Confirm><list>" + address + "|1|Street|</list>").toUtf8());
    // Far longer than the test: only the button can end the download.
    SetTransferTimeLimit(60000);
    bool partial = false;
    QString caption, button;
    std::function<void(int)> clickCancel = [&](int tries) {
        QTimer::singleShot(20, [&, tries] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *cancel = w->objectName() == "frmInternetAccessForm" ? w->findChild<QPushButton *>("Command1") : nullptr;
                // Once the start of the archive has come in (the progress line counts it).
                auto *line = w->findChild<QLabel *>();
                if (!cancel || !w->isVisible() || !line || !line->text().endsWith("Kb 1%"))
                    continue;
                partial = QFile::exists(archive);
                caption = w->windowTitle();
                button = cancel->isVisible() ? cancel->text() : QString();
                QTest::mouseClick(cancel, Qt::LeftButton);
                return;
            }
            if (tries < 2000)
                clickCancel(tries + 1);
        });
    };
    clickCancel(0);
    Download();
    EXPECT_TRUE(partial);
    EXPECT_EQ(caption, "Downloading Update:Street 1/1");
    EXPECT_EQ(button, "Cancel");
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(Street(), QStringList({"KV1 2AB|old street", "KV1 2AC|other"}));
    EXPECT_EQ(Version(ThoroughfareDataFile), "20261201");
    EXPECT_EQ(Prompts(), QStringList({"No updates to apply!"}));
    QString activity;
    for (const QString &log : QDir(DataFolder()).entryList({"*.log"}, QDir::Files))
        activity += QString::fromUtf8(ReadBytes(DataFile(log)));
    EXPECT_TRUE(activity.contains("Download Cancel or Failed " + address)) << qPrintable(activity);
    EXPECT_TRUE(activity.contains("The download was cancelled")) << qPrintable(activity);
}
