// The data builder run as its user runs it (the korval-databuilder program on CSV files), and
// the files it writes read back through the library's class: every field of every record
// against its CSV row (also when the rows went through the temporary file of sorted runs), the
// list lines, the refusal of malformed input and a build stopped by SIGTERM, both of which
// leave the old files in place and nothing else.
#include "common/files.h"
#include "library/updates.h"
#include "library_fixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korval::library;
using korval::library::testing::LibraryTest;
using korval::library::testing::ReadBytes;

namespace {

// One premise row of an address CSV, by column.
struct Row {
    QString postcode, organisation, building, number, street, locality, town, county, country, mailsort, dps, smallOrg;
};

const char *const Header = "postcode,organisation,building,number,street,locality,town,county,country,mailsort,"
                           "delivery_point_suffix,small_org";

QString Quoted(const QString &field)
{
    if (!field.contains(u',') && !field.contains(u'"'))
        return field;
    QString q = field;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QByteArray CsvText(const QList<Row> &rows)
{
    QByteArray out = QByteArray(Header) + "\n";
    for (const Row &r : rows) {
        const QStringList fields = {r.postcode, r.organisation, r.building, r.number, r.street, r.locality,
                                    r.town, r.county, r.country, r.mailsort, r.dps, r.smallOrg};
        QStringList quoted;
        for (const QString &f : fields)
            quoted << Quoted(f);
        out += quoted.join(u',').toUtf8() + "\n";
    }
    return out;
}

// The rows of a CSV without quoted fields (the bundled sample).
QList<Row> PlainRows(const QByteArray &csv)
{
    QList<Row> rows;
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(u',');
        EXPECT_EQ(f.size(), 12) << qPrintable(line);
        if (f.size() == 12)
            rows.append({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]});
    }
    return rows;
}

// A set of premises in random order: several per postcode, with and without organisation,
// building, number and locality, delivery-point suffixes and small-organisation markers of
// their own, quoted fields, and text beyond ASCII.
QList<Row> GeneratedRows(int postcodes, quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList streets = {"Kingfisher Drive", "Hollin Road", "Mill Lane", "Church Street", "Granary Yard", "Quay, The"};
    const QStringList towns = {"Dunmere", "Loxwell", "Castlebridge", "Harrowfield"};
    const QStringList localities = {"", "Upper Dunmere", "Ferry Bank", "Kelsby Moor", ""};
    QList<Row> rows;
    for (int p = 0; p < postcodes; ++p) {
        const QString postcode = QStringLiteral("K%1%2 %3%4%5")
                                     .arg(QChar(u'A' + p % 26))
                                     .arg(p / 26 % 90 + 1)
                                     .arg(p / 2340 % 10)
                                     .arg(QChar(u'A' + p % 23))
                                     .arg(QChar(u'B' + p / 23 % 24));
        const QString street = streets[random.bounded(int(streets.size()))];
        const QString town = towns[random.bounded(int(towns.size()))];
        const QString locality = localities[random.bounded(int(localities.size()))];
        const QString county = random.bounded(4) ? QStringLiteral("Westmoor") : QString();
        const int premises = 1 + random.bounded(4);
        for (int n = 0; n < premises; ++n) {
            Row r;
            r.postcode = postcode;
            r.organisation = random.bounded(4) == 0 ? QStringLiteral("Café \"Zoë\" & Sons, Ltd") : QString();
            r.building = random.bounded(3) == 0 ? QStringLiteral("Rose Cottage") : QString();
            r.number = random.bounded(5) ? QString::number(random.bounded(1, 300)) : QString();
            r.street = street;
            r.locality = locality;
            r.town = town;
            r.county = county;
            r.country = QStringLiteral("England");
            r.mailsort = QString::number(10000 + p % 90000);
            r.dps = QString::number(1 + n) + QChar(u'A' + random.bounded(26));
            r.smallOrg = random.bounded(3) == 0 ? QStringLiteral("Y") : QString();
            rows.append(r);
        }
    }
    // Random order: the rows of one postcode lie apart, in the order their numbers follow.
    for (qsizetype i = rows.size() - 1; i > 0; --i)
        rows.swapItemsAt(i, random.bounded(int(i + 1)));
    return rows;
}

class DataBuilder : public LibraryTest {
protected:
    struct Run {
        int exitCode = -1;
        QString errors;
        QString output;
    };
    Run Build(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(KORVAL_DATABUILDER), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError()), QString::fromUtf8(process.readAllStandardOutput())};
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(TempPath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Builds the three files of a small set into the data folder (the files a stopped build
    // leaves as they are); their digests.
    std::map<QString, QByteArray> BuildOldFiles(const QList<Row> &rows)
    {
        const QString pz = Write("old-pz.csv", "postcode,latitude,longitude\nKV1 2AB,53.1,-1.2\n");
        EXPECT_EQ(Build({"--addresses", Write("old.csv", CsvText(rows)), "--postzon", pz, "--output", DataFolder()}).exitCode, 0);
        return Digests(DataFolder());
    }
    // Every file of the folder with a digest of its bytes.
    std::map<QString, QByteArray> Digests(const QString &folder)
    {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            files[name] = QCryptographicHash::hash(ReadBytes(QDir(folder).filePath(name)), QCryptographicHash::Sha256);
        return files;
    }

    // Reads every premise of every postcode back through the class and compares each field
    // with its row; the n-th row of a postcode in the CSV is the premise with id number n.
    void ExpectRecordsEqualRows(const QString &folder, const QList<Row> &rows)
    {
        std::map<QString, QList<const Row *>> byPostcode;
        for (const Row &r : rows)
            byPostcode[r.postcode].append(&r);
        TavolyPostCode o;
        o.LMSetDataPath(folder);
        int checked = 0;
        for (const auto &[postcode, premises] : byPostcode) {
            SCOPED_TRACE(qPrintable(postcode));
            QString text = postcode;
            ASSERT_TRUE(o.GetFullAddressToList(text));
            ASSERT_EQ(o.RecordCount, premises.size());
            QStringList listed;
            for (QString line = o.GetFullAddressLineForSelection(); !line.isEmpty(); line = o.GetFullAddressLineForSelection())
                listed << line;
            ASSERT_EQ(listed.size(), premises.size());
            for (qsizetype n = 0; n < premises.size(); ++n) {
                const Row &r = *premises[n];
                SCOPED_TRACE(n + 1);
                QString id = postcode + QStringLiteral("_%1_F").arg(n + 1);
                ASSERT_TRUE(o.GetFullAddressRecordByAddressID(id));
                QStringList lines;
                const QString numberStreet = QStringList({r.number, r.street}).filter(QRegularExpression(".")).join(u' ');
                for (const QString &l : {r.building, numberStreet, r.locality})
                    if (!l.isEmpty())
                        lines << l;
                lines.resize(3);
                EXPECT_EQ(o.Address_Organisation, r.organisation);
                EXPECT_EQ(o.Address_Line1, lines[0]);
                EXPECT_EQ(o.Address_Line2, lines[1]);
                EXPECT_EQ(o.Address_Line3, lines[2]);
                EXPECT_EQ(o.Address_Town, r.town);
                EXPECT_EQ(o.Address_County, r.county);
                EXPECT_EQ(o.Address_Postcode, r.postcode);
                EXPECT_EQ(o.Address_Country, r.country);
                EXPECT_EQ(o.Address_Deliverypointsuffix, r.dps);
                EXPECT_EQ(o.Address_Smallorg, r.smallOrg);
                EXPECT_EQ(o.Address_Mailsort, r.mailsort);
                EXPECT_EQ(o.Address_NoHouseHolds, QString::number(premises.size()));
                // The list line: the premise's words, the postcode's town and county (those of
                // its first row) and the whole postcode, one blank between words.
                const Row &first = *premises.first();
                const QString expected = QStringList({r.organisation, lines.join(u' '), first.town, first.county, r.postcode})
                                             .filter(QRegularExpression("\\S"))
                                             .join(u' ')
                                             .simplified();
                EXPECT_EQ(listed[n], expected);
                ++checked;
            }
        }
        EXPECT_EQ(checked, rows.size());
    }
};

} // namespace

TEST_F(DataBuilder, EveryRecordOfTheSampleEqualsItsRow)
{
    const QString sample = QStringLiteral(KORVAL_SOURCE_DIR "/data/sample/addresses.csv");
    const QList<Row> rows = PlainRows(ReadBytes(sample));
    ASSERT_GT(rows.size(), 300);
    ExpectRecordsEqualRows(QStringLiteral(KORVAL_SAMPLE_DATA_DIR), rows);
    // The bakery of KV1 2AB is a small organisation, its neighbours are not.
    TavolyPostCode o;
    o.LMSetDataPath(QStringLiteral(KORVAL_SAMPLE_DATA_DIR));
    QString text = QStringLiteral("KV1 2AB,Kelsby Bakery");
    ASSERT_TRUE(o.GetFullAddressToList(text));
    EXPECT_EQ(o.GetFullAddressLineForSelection(), "Kelsby Bakery Ltd 30 Hollin Road Ferry Bank Dunmere Westmoor KV1 2AB");
    ASSERT_TRUE(o.GetFullAddressRecord(0));
    EXPECT_EQ(o.Address_Smallorg, "Y");
}

TEST_F(DataBuilder, EveryRecordOfAGeneratedSetEqualsItsRow)
{
    const QList<Row> rows = GeneratedRows(400, 20261222);
    const QString csv = Write("generated.csv", CsvText(rows));
    const Run run = Build({"--addresses", csv, "--output", DataFolder(), "--date", "20261222"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    ExpectRecordsEqualRows(DataFolder(), rows);
    // The street file takes the first row of each postcode.
    TavolyPostCode o;
    o.LMSetDataPath(DataFolder());
    QString postcode = rows.first().postcode;
    ASSERT_TRUE(o.GetThoroughfareAddressRecord(postcode));
    EXPECT_EQ(o.Address_Line1, rows.first().street);
    EXPECT_EQ(o.LMGetLastUpdateDate("F"), "20261222");
}

TEST_F(DataBuilder, ARowWithItsOwnTownKeepsIt)
{
    QList<Row> rows = {
        {"KV8 8TR", "The Ferry Inn", "", "14", "Kingfisher Drive", "Upper Dunmere", "Dunmere", "Westmoor", "England", "51252", "1A", "Y"},
        {"KV8 8TR", "", "Rose Cottage", "", "Kingfisher Drive", "Upper Dunmere", "Dunmere", "Westmoor", "England", "51252", "1B", ""},
        {"KV8 8TR", "", "", "16", "Kingfisher Drive", "", "Harrowfield", "", "Wales", "51253", "1C", ""},
    };
    const Run run = Build({"--addresses", Write("a.csv", CsvText(rows)), "--output", DataFolder()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    ExpectRecordsEqualRows(DataFolder(), rows);
}

TEST_F(DataBuilder, GirobanksPostcodeIsBuiltLikeEveryOther)
{
    const QList<Row> rows = {
        {"GIR 0AA", "Girobank", "", "", "Bootle Centre", "", "Bootle", "Merseyside", "England", "12345", "1A", "Y"},
        {"KV1A 2AB", "", "", "3", "Kingfisher Drive", "", "Dunmere", "Westmoor", "England", "51252", "1A", ""},
    };
    const QString pz = Write("pz.csv", "postcode,latitude,longitude\nGIR 0AA,53.4,-3.0\n");
    const Run run = Build({"--addresses", Write("a.csv", CsvText(rows)), "--postzon", pz, "--output", DataFolder()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    ExpectRecordsEqualRows(DataFolder(), rows);
    EXPECT_EQ(korval::library::testing::Rows(DataFile("PAF_POSTZON.dat"), "SELECT PZ_Postcode FROM PAF_PostZon"),
              QStringList({"GIR 0AA"}));
}

TEST_F(DataBuilder, MalformedInputStopsTheBuildAndKeepsTheOldFiles)
{
    const QList<Row> good = GeneratedRows(20, 7);
    const QString goodCsv = Write("good.csv", CsvText(good));
    const QString goodPz = Write("good-pz.csv", "postcode,latitude,longitude\nKV1 2AB,53.1,-1.2\n");
    ASSERT_EQ(Build({"--addresses", goodCsv, "--postzon", goodPz, "--output", DataFolder(), "--date", "20261201"}).exitCode, 0);
    const auto before = Digests(DataFolder());
    ASSERT_EQ(before.size(), 3u);

    struct Case {
        const char *what;
        QByteArray addresses;
        QByteArray postzon;  // "" builds no PostZon file
        int line;
        QString reason;
        bool inPostzon = false;
    };
    const QByteArray head = QByteArray(Header) + "\n";
    const QByteArray row = "KV1 2AB,,,1,Hollin Road,,Dunmere,Westmoor,England,50893,1A,\n";
    const Case cases[] = {
        {"an unclosed quote swallows the rest", head + row + "KV1 2AB,\"Open,,2,Hollin Road,,Dunmere,Westmoor,England,50893,1B,\n" + row + row, "",
         3, "a quoted field is not closed"},
        {"too few fields", head + row + "KV1 2AB,,,3,Hollin Road\n", "", 3, "5 fields where the header names 12"},
        {"too many fields", head + row + row + "KV1 2AB,,,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,,extra\n", "", 4,
         "13 fields where the header names 12"},
        {"not a postcode", head + row + "12345,,,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,\n", "", 3, "not a postcode: \"12345\""},
        {"not UTF-8", head + row + "KV1 2AB,Caf\xe9,,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,\n", "", 3, "the text is not UTF-8"},
        {"text after a closing quote", head + "KV1 2AB,\"Acme\" Ltd,,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,\n", "", 2,
         "text after the closing quote of a field"},
        {"a quoted line end counts", head + "KV1 2AB,\"Two\nLines\",,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,\nX,,,\n", "", 4,
         "4 fields where the header names 12"},
        {"the PostZon file fails after the addresses built", head + row, "postcode,latitude\nKV1 2AB,53.1\nKV1 2AC,north\n", 3,
         "latitude is not a number", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString csv = Write("bad.csv", c.addresses);
        QStringList arguments = {"--addresses", csv, "--output", DataFolder(), "--date", "20261202"};
        QString failing = csv;
        if (!c.postzon.isEmpty()) {
            failing = Write("bad-pz.csv", c.postzon);
            arguments << "--postzon" << failing;
        }
        const Run run = Build(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors.trimmed(), QStringLiteral("korval-databuilder: %1, line %2: %3").arg(failing).arg(c.line).arg(c.reason));
        EXPECT_EQ(Digests(DataFolder()), before);
    }
    // Deep in a file read in many pieces, after a field that holds a line end, the line is
    // still the line of the file.
    QByteArray big = CsvText(GeneratedRows(8000, 3));
    ASSERT_GT(big.size(), 1024 * 1024);
    big += "KV1 2AB,\"Two\nLines\",,3,Hollin Road,,Dunmere,Westmoor,England,50893,1C,\n";
    big += "KV1 2AB,,,4,Hollin Road,,Dunmere,Westmoor,England,50893,1D\n";
    const qint64 badLine = big.count('\n');
    big += row;
    const QString bigCsv = Write("big.csv", big);
    const Run run = Build({"--addresses", bigCsv, "--output", DataFolder()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.trimmed(),
              QStringLiteral("korval-databuilder: %1, line %2: 11 fields where the header names 12").arg(bigCsv).arg(badLine));
    EXPECT_EQ(Digests(DataFolder()), before);
    ExpectRecordsEqualRows(DataFolder(), good);
}

TEST_F(DataBuilder, AByteOrderMarkAndWindowsLineEndsAreAccepted)
{
    QList<Row> rows = {{"KV1 2AB", "Zoë's, \"Deli\"", "", "3", "Hollin Road", "", "Dunmere", "Westmoor", "England", "50893", "1A", "Y"}};
    QByteArray csv = "\xEF\xBB\xBF" + CsvText(rows);
    csv.replace("\n", "\r\n");
    const Run run = Build({"--addresses", Write("bom.csv", csv), "--output", DataFolder()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    ExpectRecordsEqualRows(DataFolder(), rows);
}

TEST_F(DataBuilder, AnUpdateMergesIntoTheFilesTheBuilderWrote)
{
    const QList<Row> rows = GeneratedRows(30, 11);
    ASSERT_EQ(Build({"--addresses", Write("a.csv", CsvText(rows)), "--output", DataFolder(), "--date", "20261201"}).exitCode, 0);
    // A lookup before the update, on this thread: the update writes into the file it read.
    {
        TavolyPostCode before;
        before.LMSetDataPath(DataFolder());
        QString postcode = rows.first().postcode;
        ASSERT_TRUE(before.GetFullAddressToList(postcode));
        EXPECT_EQ(before.RecordCount, std::count_if(rows.begin(), rows.end(), [&](const Row &r) { return r.postcode == postcode; }));
        EXPECT_EQ(before.LMGetLastUpdateDate("F"), "20261201");
    }
    // An update of the full-address file: one postcode replaced (given in lower case), one added.
    const QString dat = TempPath("UPDATE_F_20261205.dat");
    {
        korval::library::testing::FixtureFile f(dat, FullSchemaSql);
        f.Address("PAF_FULLAddress", rows.first().postcode.toLower(), "{|9!}Replaced Road||Dunmere|Westmoor|KV1 1AA|KV11AA|England||1||1|");
        f.Address("PAF_FULLAddress", "QA1 1AA", "{|7!}New Road||Loxwell|Fenmarch|QA1 1AA|QA11AA|England||1||2|");
    }
    ASSERT_TRUE(korval::library::testing::MakeZip(DataFile("UPDATE_F_20261205.zip"), {{"UPDATE_F_20261205.dat", ReadBytes(dat)}}));
    korval::ProgramFolder() = DataFolder();
    ZUpdateData update;
    update.Update(DataFolder(), true, QStringLiteral("Prod"), "20261201", "20261201", "20261201", true);
    korval::ProgramFolder().clear();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().prompt.startsWith("Files applied:1 ok ")) << qPrintable(boxes.last().prompt);

    TavolyPostCode o;
    o.LMSetDataPath(DataFolder());
    EXPECT_EQ(o.LMGetLastUpdateDate("F"), "20261205");
    for (const auto &[postcode, line1] : {std::pair<QString, QString>{rows.first().postcode, "9 Replaced Road"}, {"QA1 1AA", "7 New Road"}}) {
        SCOPED_TRACE(qPrintable(postcode));
        QString text = postcode;
        ASSERT_TRUE(o.GetFullAddressToList(text));
        EXPECT_EQ(o.RecordCount, 1);
        ASSERT_FALSE(o.GetFullAddressLineForSelection().isEmpty());
        ASSERT_TRUE(o.GetFullAddressRecord(0));
        EXPECT_EQ(o.Address_Line1, line1);
    }
    // The other postcodes are as the builder wrote them.
    QList<Row> others;
    for (const Row &r : rows)
        if (r.postcode != rows.first().postcode)
            others << r;
    ExpectRecordsEqualRows(DataFolder(), others);
}

// The rows of a table of a data file in key order, one text per row.
QStringList TableRows(const QString &file, const char *table)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = QByteArray("SELECT FT_Postcode, FT_Address, FT_Update FROM ") + table + " ORDER BY FT_Postcode";
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QString row;
            for (int c = 0; c < 3; ++c)
                row += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))) + u'\x1f';
            rows << row;
        }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

TEST_F(DataBuilder, EveryRecordEqualsItsRowAfterABuildThroughTheTemporaryFile)
{
    // 200,000 premises in a working set of 1 MB: dozens of sorted runs, more than one merge
    // can take at once, so runs are merged into longer runs before the last merge.
    const QList<Row> rows = GeneratedRows(80000, 20270102);
    ASSERT_GE(rows.size(), 195000);
    const QString csv = Write("many.csv", CsvText(rows));
    const Run run = Build({"--addresses", csv, "--output", DataFolder(), "--date", "20270102", "--working-set", "1"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    // Not a terminal: a line for each stage, then the summary.
    const QRegularExpression stages(QStringLiteral("^reading many.csv\nsorting \\((\\d+) sorted runs through the temporary file\\)\n"
                                                   "writing\nindexing\n%1 address rows, (\\d+) postcodes, 0 postcode geography rows in ")
                                        .arg(rows.size()));
    const QRegularExpressionMatch stagesSeen = stages.match(run.output);
    ASSERT_TRUE(stagesSeen.hasMatch()) << qPrintable(run.output);
    EXPECT_GT(stagesSeen.captured(1).toInt(), 16);
    // The temporary file has gone with the builder: the folder holds the data files alone.
    EXPECT_EQ(QDir(DataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"PAF_FULL.dat", "PAF_THOURGHFARE.dat"}));

    // The same rows built in memory give the same rows in both files, every one of them.
    const QString whole = TempPath("whole");
    const Run inMemory = Build({"--addresses", csv, "--output", whole, "--date", "20270102"});
    ASSERT_EQ(inMemory.exitCode, 0) << qPrintable(inMemory.errors);
    ASSERT_TRUE(inMemory.output.startsWith("reading many.csv\nsorting\nwriting\n")) << qPrintable(inMemory.output);
    for (const auto &[file, table] : {std::pair<const char *, const char *>{"PAF_FULL.dat", "PAF_FULLAddress"},
                                      {"PAF_THOURGHFARE.dat", "PAF_StreetAddress"}}) {
        SCOPED_TRACE(file);
        const QStringList spilled = TableRows(DataFile(file), table);
        EXPECT_EQ(spilled.size(), stagesSeen.captured(2).toInt());
        EXPECT_TRUE(spilled == TableRows(QDir(whole).filePath(file), table));
    }
    // And the records read back through the class equal their rows: those of every eighth
    // postcode, spread over the whole file (all of them would take minutes).
    std::map<QString, int> order;
    for (const Row &r : rows)
        order.emplace(r.postcode, 0);
    int n = 0;
    for (auto &[postcode, at] : order)
        at = n++;
    QList<Row> checked;
    for (const Row &r : rows)
        if (order[r.postcode] % 8 == 0)
            checked << r;
    ExpectRecordsEqualRows(DataFolder(), checked);
}

TEST_F(DataBuilder, OnATerminalTheProgressIsOneLineRewrittenThenTheSummary)
{
    // The builder's standard output is a pseudo-terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString terminal = QString::fromLocal8Bit(ptsname(master));
    // Held open here too, so that what the builder wrote stays to be read after it has ended.
    const int slave = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    QProcess process;
    process.setStandardOutputFile(terminal);
    process.start(QStringLiteral(KORVAL_DATABUILDER), {"--addresses", Write("a.csv", CsvText(GeneratedRows(300, 4))), "--postzon",
                                                       Write("pz.csv", "postcode,latitude,longitude\nKV1 2AB,53.1,-1.2\n"), "--output",
                                                       DataFolder()});
    QByteArray shown;
    auto readSome = [&](int waitMs) {
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, int(n));
        }
    };
    const QDeadlineTimer deadline(60000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(20);
        readSome(0);
    }
    // The summary is the last thing it writes.
    while (!shown.endsWith("rows/s)\r\n") && !deadline.hasExpired())
        readSome(20);
    ::close(slave);
    ::close(master);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    shown.replace("\r\n", "\n");  // the terminal's own line ends
    // Each stage rewrites the one line, which is cleared before the summary.
    const QRegularExpression line(QStringLiteral("^\\rreading a\\.csv[^\\n]*\\rsorting[^\\n]*\\rwriting[^\\n]*\\rindexing[^\\n]*"
                                                 "\\rreading pz\\.csv[^\\n]*\\rindexing[^\\n]*\\r\\x1b\\[K"
                                                 "\\d+ address rows, 300 postcodes, 1 postcode geography rows in [0-9.]+ s \\([0-9,]+ rows/s\\)\\n$"));
    EXPECT_TRUE(line.match(QString::fromUtf8(shown)).hasMatch()) << shown.toPercentEncoding(" ").constData();
    EXPECT_EQ(shown.count('\n'), 1);
}

TEST_F(DataBuilder, QuietPrintsNothing)
{
    const Run run = Build({"--addresses", Write("a.csv", CsvText(GeneratedRows(10, 5))), "--output", DataFolder(), "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_EQ(run.output, QString());
    EXPECT_EQ(run.errors, QString());
}

// A build stopped by SIGTERM halfway through an input that comes through a pipe (so that the
// builder is still at work when the signal comes): while it gathers the address rows, with
// sorted runs already in the temporary file, and while it reads the postcode geography, with
// the new address files complete beside the old ones. Either way the folder keeps its old
// files, byte for byte, and nothing else.
TEST_F(DataBuilder, ABuildStoppedBySigtermLeavesTheOldFilesAndNoTemporaryFile)
{
    const QList<Row> oldRows = GeneratedRows(20, 9);
    const auto before = BuildOldFiles(oldRows);
    ASSERT_EQ(before.size(), 3u);

    const QByteArray addresses = CsvText(GeneratedRows(80000, 17));
    QByteArray postzon = "postcode,latitude,longitude\n";
    for (int i = 0; i < 200000; ++i)
        postzon += QStringLiteral("K%1%2 %3%4%5,53.%6,-1.2\n")
                       .arg(QChar(u'A' + i % 26))
                       .arg(i / 26 % 99 + 1)
                       .arg(i / 2574 % 10)
                       .arg(QChar(u'A' + i / 25740 % 26))
                       .arg(QChar(u'A' + i / 669240 % 26))
                       .arg(i)
                       .toUtf8();
    struct Case {
        const char *what;
        bool addressesThroughPipe;
    };
    for (const Case &c : {Case{"while gathering the address rows", true}, Case{"while reading the postcode geography", false}}) {
        SCOPED_TRACE(c.what);
        const QString pipe = TempPath(QStringLiteral("input-%1.csv").arg(c.addressesThroughPipe));
        ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QByteArray &piped = c.addressesThroughPipe ? addresses : postzon;
        const QString addressCsv = c.addressesThroughPipe ? pipe : Write("addresses.csv", addresses);
        const QString postzonCsv = c.addressesThroughPipe ? Write("pz.csv", postzon) : pipe;

        QProcess builder;
        builder.start(QStringLiteral(KORVAL_DATABUILDER),
                      {"--addresses", addressCsv, "--postzon", postzonCsv, "--output", DataFolder(), "--working-set", "1"});
        ASSERT_TRUE(builder.waitForStarted());
        // The first half of the input goes into the pipe, which stays open.
        std::atomic<bool> halfWritten{false};
        std::atomic<int> writeEnd{-1};
        std::thread writer([&] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a closed pipe fails the write instead
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);  // once the builder opens it
            writeEnd = fd;
            const qsizetype half = piped.size() / 2;
            for (qsizetype done = 0; fd >= 0 && done < half;) {
                const ssize_t n = ::write(fd, piped.constData() + done, size_t(half - done));
                if (n <= 0)
                    break;
                done += n;
            }
            halfWritten = true;
        });
        // However the case ends: the builder ended, the pipe closed, the writer joined.
        struct Cleanup {
            std::function<void()> run;
            ~Cleanup() { run(); }
        } cleanup{[&] {
            if (builder.state() != QProcess::NotRunning) {
                builder.kill();
                builder.waitForFinished(60000);
            }
            if (!halfWritten) {
                // The builder never opened the pipe: open it for reading to free the writer.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
                writer.join();
                if (fd >= 0)
                    ::close(fd);
            } else {
                writer.join();
            }
            if (writeEnd >= 0)
                ::close(writeEnd);
            writeEnd = -1;
            QFile::remove(pipe);
        }};
        // The builder is at the stage, and at work on what it was given.
        auto atWork = [&] {
            if (!halfWritten)
                return false;
            if (c.addressesThroughPipe) {
                // An unnamed file of the output folder is open: the runs sorted so far.
                const QString fds = QStringLiteral("/proc/%1/fd").arg(builder.processId());
                for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
                    char target[4096];
                    const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target);
                    const QString path = QFile::decodeName(QByteArray(target, n > 0 ? int(n) : 0));
                    if (path.startsWith(DataFolder() + u'/') && path.endsWith(QLatin1String(" (deleted)")))
                        return true;
                }
                return false;
            }
            return QFile::exists(DataFile("PAF_POSTZON.dat.building")) && QFile::exists(DataFile("PAF_FULL.dat.building"));
        };
        QByteArray output;
        const QDeadlineTimer deadline(60000);
        while (!atWork() && !deadline.hasExpired() && builder.state() == QProcess::Running) {
            builder.waitForReadyRead(20);
            output += builder.readAllStandardOutput();
        }
        ASSERT_TRUE(atWork()) << output.constData() << builder.readAllStandardError().constData();
        builder.terminate();  // SIGTERM
        EXPECT_TRUE(builder.waitForFinished(60000));
        output += builder.readAllStandardOutput();
        // It ends as SIGTERM ends a program, after it has cleaned up.
        EXPECT_EQ(builder.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(builder.readAllStandardError().trimmed(), "korval-databuilder: The build was stopped; the data files are as they were");
        EXPECT_TRUE(output.startsWith(c.addressesThroughPipe ? "reading input-1.csv\n" : "reading addresses.csv\n")) << output.constData();
        EXPECT_EQ(Digests(DataFolder()), before);
    }
    ExpectRecordsEqualRows(DataFolder(), oldRows);
}

// SIGTERM and SIGINT in each stage of a build (the reading of either file, the sorting, the
// writing and the indexing): the builder ends as the signal ends a program, after it has said
// so and cleaned up: no temporary file, the old files byte for byte. The builder is held at
// the start of the stage (KORVAL_DATABUILDER_HOLD_AT) until the signal comes, so the stage is
// under way whatever the speed of the machine.
TEST_F(DataBuilder, ASignalInEveryStageStopsTheBuildCleanly)
{
    const QList<Row> oldRows = GeneratedRows(20, 9);
    const auto before = BuildOldFiles(oldRows);
    ASSERT_EQ(before.size(), 3u);
    const QString addresses = Write("addresses.csv", CsvText(GeneratedRows(20000, 23)));
    const QString postzon = Write("pz.csv", "postcode,latitude,longitude\nKV1 2AB,53.1,-1.2\nGIR 0AA,51.5,-0.1\n");

    for (const char *stage : {"reading addresses.csv", "sorting", "writing", "indexing", "reading pz.csv"}) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(stage) + (signal == SIGTERM ? ", SIGTERM" : ", SIGINT"));
            QProcess builder;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KORVAL_DATABUILDER_HOLD_AT"), QString::fromLatin1(stage));
            builder.setProcessEnvironment(env);
            builder.start(QStringLiteral(KORVAL_DATABUILDER),
                          {"--addresses", addresses, "--postzon", postzon, "--output", DataFolder(), "--working-set", "1"});
            ASSERT_TRUE(builder.waitForStarted());
            // The stage's line is printed when the stage begins.
            QByteArray output;
            const QDeadlineTimer deadline(60000);
            const QByteArray line = "\n" + QByteArray(stage);
            while (!("\n" + output).contains(line) && !deadline.hasExpired() && builder.state() == QProcess::Running) {
                builder.waitForReadyRead(20);
                output += builder.readAllStandardOutput();
            }
            ASSERT_TRUE(("\n" + output).contains(line)) << output.constData() << builder.readAllStandardError().constData();
            ASSERT_EQ(::kill(pid_t(builder.processId()), signal), 0);
            ASSERT_TRUE(builder.waitForFinished(60000));
            EXPECT_EQ(builder.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(builder.exitCode(), signal);  // 143 or 130 to a shell
            EXPECT_EQ(builder.readAllStandardError().trimmed(), "korval-databuilder: The build was stopped; the data files are as they were");
            EXPECT_TRUE(Digests(DataFolder()) == before) << QDir(DataFolder()).entryList(QDir::Files).join(u' ').toStdString();
        }
    }
    ExpectRecordsEqualRows(DataFolder(), oldRows);
}

TEST_F(DataBuilder, ALookupAfterARebuildReadsTheNewFiles)
{
    // The same postcode with one premise, then with three: each lookup, on the same thread and
    // the same object, reads the file the folder holds at that time.
    TavolyPostCode o;
    o.LMSetDataPath(DataFolder());
    for (int premises : {1, 3, 2}) {
        SCOPED_TRACE(premises);
        QList<Row> rows;
        for (int n = 1; n <= premises; ++n)
            rows.append({"KV1 2AB", "", "", QString::number(n * 10 + premises), "Hollin Road", "", "Dunmere", "Westmoor",
                         "England", "50893", QStringLiteral("%1A").arg(n), ""});
        ASSERT_EQ(Build({"--addresses", Write("a.csv", CsvText(rows)), "--output", DataFolder(), "--quiet"}).exitCode, 0);
        QString postcode = QStringLiteral("KV1 2AB");
        ASSERT_TRUE(o.GetFullAddressToList(postcode));
        EXPECT_EQ(o.RecordCount, premises);
        ASSERT_FALSE(o.GetFullAddressLineForSelection().isEmpty());
        ASSERT_TRUE(o.GetFullAddressRecord(0));
        EXPECT_EQ(o.Address_Line1, QStringLiteral("%1 Hollin Road").arg(10 + premises));
    }
    // A file that is no data file any more fails the lookup.
    ASSERT_TRUE(QFile::remove(DataFile("PAF_FULL.dat")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVAL_SOURCE_DIR "/README.md"), DataFile("PAF_FULL.dat")));
    QString postcode = QStringLiteral("KV1 2AB");
    EXPECT_FALSE(o.GetFullAddressToList(postcode));
    EXPECT_TRUE(o.General_errormessage.startsWith("The data file could not be read: ")) << qPrintable(o.General_errormessage);
}
