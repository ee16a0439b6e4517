// The address lookup library on a generated data set of one million postcodes (two premises
// each), built once by the data builder into a cache folder and reused by later runs:
//   - a list search and one record fetch through the public class, each opening its file;
//     target: under 0.25 ms median;
//   - beside it, in the same run, the floor: two raw SQLite open + select + close of the same
//     rows; target: the library within 1.2 times the floor;
//   - the same two on the bundled sample and (opt-in, KORVAL_BENCH_NATIONAL=1) on a national
//     file of 1.8 million postcodes and 30 million premises (about 17 to a postcode), built
//     into a temporary folder that is removed at the end; target: the library's time flat
//     from the sample to the national file, and within 1.2 times the floor there too;
//   - a PostZon lookup by position (the box search and the record);
//   - the data builder's rows per second; target: at least 150,000.
#include "library/tavolypostcode.h"
#include "tools/databuilder/builder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

using korval::library::TavolyPostCode;

namespace {

constexpr int Postcodes = 1000000;
constexpr int PremisesPerPostcode = 2;
const char Letters[] = "ABDEFGHJLNPQRSTUWXYZ";  // 20 letters

// The n-th postcode of the generated set: 100 areas of 10,000 postcodes.
QByteArray PostcodeOf(int n)
{
    const int area = n / 10000, r = n % 10000;
    QByteArray pc;
    pc += char('A' + area / 26 % 26);
    pc += char('A' + area % 26);
    pc += QByteArray::number(r / 1000 + 1);
    pc += ' ';
    pc += char('0' + r / 100 % 10);
    pc += Letters[r % 100 / 10 * 2 % 20];
    pc += Letters[r % 10 * 2 + 1];
    return pc;
}

double Latitude(int n) { return 50.0 + double(n % 1000) / 1000.0 * 8.5 + double(n / 1000 % 7) * 0.0001; }
double Longitude(int n) { return -6.0 + double(n / 1000) / 1000.0 * 7.7; }

bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray AddressCsv(int postcodes)
{
    QByteArray csv = "postcode,organisation,building,number,street,locality,town,county,country,mailsort\n";
    csv.reserve(qsizetype(postcodes) * PremisesPerPostcode * 70);
    for (int n = 0; n < postcodes; ++n) {
        const QByteArray pc = PostcodeOf(n);
        for (int p = 1; p <= PremisesPerPostcode; ++p)
            csv += pc + ",," + (p == 2 ? "Mill House" : "") + ',' + QByteArray::number(n % 90 + p) + ",Station Road,Upper End,Dunmere,Westmoor,England,"
                 + QByteArray::number(10000 + n % 90000) + '\n';
    }
    return csv;
}

QByteArray PostZonCsv(int postcodes)
{
    QByteArray csv = "postcode,introduction_date,county,district,ward,longitude,latitude,os_reference\n";
    csv.reserve(qsizetype(postcodes) * 80);
    for (int n = 0; n < postcodes; ++n)
        csv += PostcodeOf(n) + ",199801,Westmoor,Dunmere District,Dunmere North," + QByteArray::number(Longitude(n), 'f', 6) + ','
             + QByteArray::number(Latitude(n), 'f', 6) + ",SK " + QByteArray::number(n) + '\n';
    return csv;
}

// The cached data folder of the one-million-postcode set.
const QString &DataSet()
{
    static const QString folder = [] {
        const QString dir = QDir::temp().filePath(QStringLiteral("korval-bench-library-%1").arg(Postcodes));
        const QString done = QDir(dir).filePath(QStringLiteral("complete"));
        if (!QFile::exists(done)) {
            QDir().mkpath(dir);
            const QString a = QDir(dir).filePath("addresses.csv"), z = QDir(dir).filePath("postzon.csv");
            if (!WriteFile(a, AddressCsv(Postcodes)) || !WriteFile(z, PostZonCsv(Postcodes)))
                qFatal("cannot write the generated data set");
            const auto result = korval::databuilder::BuildDataFiles({a, z, dir, QStringLiteral("20261201")});
            if (!result.ok)
                qFatal("cannot build the data set: %s", qPrintable(result.error));
            QFile::remove(a);
            QFile::remove(z);
            WriteFile(done, "1");
        }
        return dir;
    }();
    return folder;
}

// A data folder and the postcodes to look up in it.
struct LookupSet {
    QString folder;
    std::vector<QByteArray> postcodes;
    double buildPeakMegabytes = 0;  // of this process once the set was built (the national set)
};

// The peak resident set of this process so far.
double PeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The national file: 1.8 million postcodes with 9 to 25 premises each (17 on average).
constexpr int NationalPostcodes = 1764706;
int NationalPremisesOf(int n) { return 9 + n % 17; }

QByteArray NationalPostcodeOf(int n)
{
    const int area = n / 100000;
    QByteArray pc;
    pc += Letters[area / 20 % 20];
    pc += Letters[area % 20];
    pc += QByteArray::number(n / 4000 % 25 + 1);
    pc += ' ';
    pc += char('0' + n % 10);
    pc += Letters[n / 10 % 20];
    pc += Letters[n / 200 % 20];
    return pc;
}

const LookupSet &NationalSet()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("korval-bench-national-XXXXXX")));
    static const LookupSet set = [] {
        LookupSet s;
        s.folder = dir.path();
        const QString a = dir.filePath(QStringLiteral("addresses.csv"));
        {
            QFile f(a);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write the national data set");
            // Written in postcode order, as a national file comes; the builder sorts it anyway.
            QByteArray csv = "postcode,organisation,building,number,street,locality,town,county,country,mailsort\n";
            for (int n = 0; n < NationalPostcodes; ++n) {
                const QByteArray pc = NationalPostcodeOf(n);
                for (int p = 1; p <= NationalPremisesOf(n); ++p)
                    csv += pc + (p % 10 == 0 ? ",Kelsby Trading Ltd," : ",,") + (p % 7 == 0 ? "Mill House" : "") + ','
                         + QByteArray::number(p) + ",Station Road,Upper End,Dunmere,Westmoor,England," + QByteArray::number(10000 + n % 90000)
                         + '\n';
                if (csv.size() > (1 << 20)) {
                    if (f.write(csv) != csv.size())
                        qFatal("cannot write the national data set (is the disk full?)");
                    csv.clear();
                }
            }
            if (f.write(csv) != csv.size())
                qFatal("cannot write the national data set (is the disk full?)");
        }
        korval::databuilder::BuildOptions options{a, QString(), s.folder, QStringLiteral("20261201")};
        const auto result = korval::databuilder::BuildDataFiles(options);
        s.buildPeakMegabytes = PeakMegabytes();
        QFile::remove(a);
        if (!result.ok)
            qFatal("cannot build the national data set: %s", qPrintable(result.error));
        for (int n = 0; n < NationalPostcodes; n += 7)
            s.postcodes.push_back(NationalPostcodeOf(n));
        return s;
    }();
    return set;
}

const LookupSet &MillionSet()
{
    static const LookupSet set = [] {
        LookupSet s;
        s.folder = DataSet();
        for (int n = 0; n < Postcodes; n += 7)
            s.postcodes.push_back(PostcodeOf(n));
        return s;
    }();
    return set;
}

const LookupSet &SampleSet()
{
    static const LookupSet set = [] {
        LookupSet s;
        s.folder = QStringLiteral(KORVAL_SAMPLE_DATA_DIR);
        QFile f(QStringLiteral(KORVAL_SOURCE_DIR "/data/sample/addresses.csv"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read the sample addresses");
        f.readLine();
        while (!f.atEnd()) {
            const QByteArray pc = f.readLine().split(',').value(0).trimmed();
            if (!pc.isEmpty() && (s.postcodes.empty() || s.postcodes.back() != pc))
                s.postcodes.push_back(pc);
        }
        return s;
    }();
    return set;
}

const LookupSet &SetOf(int64_t which)
{
    return which == 0 ? SampleSet() : which == 1 ? MillionSet() : NationalSet();
}
const char *NameOf(int64_t which) { return which == 0 ? "sample" : which == 1 ? "1M postcodes" : "national, 30M premises"; }

// The list search of a postcode and the fetch of its first record through the public class.
void BM_ListSearchAndRecordFetch(benchmark::State &state)
{
    const LookupSet &set = SetOf(state.range(0));
    TavolyPostCode lookup;
    lookup.LMSetDataPath(set.folder);
    std::mt19937 random(42);
    std::uniform_int_distribution<size_t> pick(0, set.postcodes.size() - 1);
    for (auto _ : state) {
        QString postcode = QString::fromLatin1(set.postcodes[pick(random)]);
        if (!lookup.GetFullAddressToList(postcode) || lookup.GetFullAddressLineForSelection().isEmpty()
            || !lookup.GetFullAddressRecord(0))
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(lookup.Address_Line1);
    }
    state.SetLabel(NameOf(state.range(0)));
    if (set.buildPeakMegabytes > 0)
        state.counters["process_peak_MB_after_build"] = set.buildPeakMegabytes;
}

// The floor of the same work: the file opened, the postcode's row selected and the file
// closed, twice, with SQLite alone.
void BM_RawSqliteTwice(benchmark::State &state)
{
    const LookupSet &set = SetOf(state.range(0));
    const QByteArray path = QFile::encodeName(QDir(set.folder).filePath(QStringLiteral("PAF_FULL.dat")));
    std::mt19937 random(42);
    std::uniform_int_distribution<size_t> pick(0, set.postcodes.size() - 1);
    std::string text;
    for (auto _ : state) {
        const QByteArray &pc = set.postcodes[pick(random)];
        // The key form: the outward code in four characters, then the inward code.
        const qsizetype blank = pc.indexOf(' ');
        const QByteArray key = pc.left(blank).leftJustified(4, ' ') + pc.mid(blank + 1);
        for (int i = 0; i < 2; ++i) {
            sqlite3 *db = nullptr;
            sqlite3_stmt *stmt = nullptr;
            bool found = false;
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
                && sqlite3_prepare_v2(db, "SELECT FT_Address FROM PAF_FULLAddress WHERE FT_Postcode = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                if (sqlite3_step(stmt) == SQLITE_ROW) {
                    text.assign(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), size_t(sqlite3_column_bytes(stmt, 0)));
                    found = true;
                }
            }
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            if (!found)
                state.SkipWithError("select failed");
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetLabel(NameOf(state.range(0)));
}

// Sample, one million postcodes, and (opt-in) the national file, the library beside the floor.
void RegisterLookups(bool national)
{
    for (int64_t which = 0; which <= (national ? 2 : 1); ++which) {
        benchmark::RegisterBenchmark("BM_ListSearchAndRecordFetch", BM_ListSearchAndRecordFetch)
            ->Arg(which)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark("BM_RawSqliteTwice", BM_RawSqliteTwice)
            ->Arg(which)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

void BM_PostZonByPosition(benchmark::State &state)
{
    TavolyPostCode lookup;
    lookup.LMSetDataPath(DataSet());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, Postcodes - 1);
    for (auto _ : state) {
        const int n = pick(random);
        QString position = QString::number(Longitude(n) + 0.001, 'f', 6) + u'|' + QString::number(Latitude(n) - 0.001, 'f', 6);
        if (!lookup.GetPostZonAddressRecord(position))
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(lookup.PostZon_Latitude_wgs84);
    }
}
BENCHMARK(BM_PostZonByPosition)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_BuilderRows(benchmark::State &state)
{
    QTemporaryDir dir;
    const int postcodes = 100000;
    const QString a = dir.filePath("addresses.csv"), z = dir.filePath("postzon.csv");
    if (!WriteFile(a, AddressCsv(postcodes)) || !WriteFile(z, PostZonCsv(postcodes))) {
        state.SkipWithError("cannot write the input");
        return;
    }
    const qint64 rows = qint64(postcodes) * PremisesPerPostcode + postcodes;
    for (auto _ : state) {
        const auto result = korval::databuilder::BuildDataFiles({a, z, dir.filePath("out"), QStringLiteral("20261201")});
        if (!result.ok)
            state.SkipWithError(qPrintable(result.error));
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuilderRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool national = qgetenv("KORVAL_BENCH_NATIONAL") == "1";
    RegisterLookups(national);
    benchmark::Initialize(&argc, argv);
    DataSet();
    if (national)
        NationalSet();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
