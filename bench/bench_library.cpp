// The address lookup library on a generated data set of one million postcodes (two premises
// each), built once by the data builder into a cache folder and reused by later runs:
//   - a list search and one record fetch through the public class, each opening its file;
//     target: under 0.25 ms median;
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

#include <random>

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

void BM_ListSearchAndRecordFetch(benchmark::State &state)
{
    TavolyPostCode lookup;
    lookup.LMSetDataPath(DataSet());
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, Postcodes - 1);
    for (auto _ : state) {
        QString postcode = QString::fromLatin1(PostcodeOf(pick(random)));
        if (!lookup.GetFullAddressToList(postcode) || lookup.GetFullAddressLineForSelection().isEmpty()
            || !lookup.GetFullAddressRecord(0))
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(lookup.Address_Line1);
    }
}
BENCHMARK(BM_ListSearchAndRecordFetch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
    benchmark::Initialize(&argc, argv);
    DataSet();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
