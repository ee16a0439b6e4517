// The data builder (korval-databuilder, run as its user runs it) on generated address sets of
// 1 million, 5 million and (opt-in) 30 million premises, about 17 premises to a postcode, in
// random order, beside the sqlite3 shell's ".import" of the same CSV plus an index on the
// postcode, in the same run. Both run as child processes; each one's wall time and peak memory
// (the child's maximum resident set) are reported. Targets: the builder at least as fast as
// the shell's import plus index, and its peak memory flat across the sizes and under 500 MB.
//
// The 30-million-premise case needs about 10 GB of free disk for a while (the CSV, the
// builder's files and the shell's database, all removed at the end): it runs when
// KORVAL_BENCH_NATIONAL=1 is set. The shell arm is left out when no sqlite3 program is found.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

const char Letters[] = "ABDEFGHJLNPQRSTUWXYZ";  // 20 letters

// The n-th postcode (up to 8 million): 4,000 inward codes to a district, 25 districts to an
// area.
QByteArray PostcodeOf(int n)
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

// 9 to 25 premises in turn: 17 to a postcode on average.
int PremisesOf(int n) { return 9 + n % 17; }

// One premise row.
void AppendRow(QByteArray &csv, int n, int premise, std::mt19937 &random)
{
    static const char *const streets[] = {"Station Road", "Mill Lane", "Church Street", "Kingfisher Drive", "Hollin Road",
                                          "Granary Yard", "High Street", "Tanners Row"};
    static const char *const towns[] = {"Dunmere", "Loxwell", "Castlebridge", "Harrowfield"};
    const unsigned r = random();
    csv += PostcodeOf(n);
    csv += r % 10 == 0 ? ",\"Kelsby Trading, Ltd\"" : ",";
    csv += r / 10 % 7 == 0 ? ",Mill House" : ",";
    csv += ',';
    if (r / 70 % 10)
        csv += QByteArray::number(premise);
    csv += ',';
    csv += streets[n % 8];
    csv += n % 2 ? ",Upper End," : ",,";
    csv += towns[n / 8 % 4];
    csv += ",Westmoor,England,";
    csv += QByteArray::number(10000 + n % 90000);
    csv += ',';
    csv += QByteArray::number(premise % 9 + 1);
    csv += char('A' + r / 700 % 26);
    csv += r / 18200 % 20 == 0 ? ",Y\n" : ",\n";
}

// A generated CSV of about `premises` rows in random order, in a temporary folder that goes
// with the set.
struct DataSet {
    QTemporaryDir dir{QDir::temp().filePath(QStringLiteral("korval-bench-databuilder-XXXXXX"))};
    QString csv;
    qint64 rows = 0;
    qint64 postcodes = 0;
};

std::unique_ptr<DataSet> Generate(qint64 premises)
{
    auto s = std::make_unique<DataSet>();
    s->csv = s->dir.filePath(QStringLiteral("addresses.csv"));
    std::vector<uint32_t> rows;
    rows.reserve(size_t(premises) + 32);
    int n = 0;
    for (; qint64(rows.size()) < premises; ++n)
        for (int p = 1; p <= PremisesOf(n); ++p)
            rows.push_back(uint32_t(n) << 5 | uint32_t(p));
    s->postcodes = n;
    std::mt19937 random(20261222);
    std::shuffle(rows.begin(), rows.end(), random);
    QFile file(s->csv);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the generated data set");
    QByteArray chunk = "postcode,organisation,building,number,street,locality,town,county,country,mailsort,"
                       "delivery_point_suffix,small_org\n";
    for (uint32_t row : rows) {
        AppendRow(chunk, int(row >> 5), int(row & 31), random);
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                qFatal("cannot write the generated data set (is the disk full?)");
            chunk.clear();
        }
    }
    if (file.write(chunk) != chunk.size())
        qFatal("cannot write the generated data set (is the disk full?)");
    s->rows = qint64(rows.size());
    return s;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs a program with its arguments (and optionally a file as its standard input) and waits.
// The child is forked, not spawned on this process's memory: its peak resident set is then its
// own (a child that shares the parent's memory until it starts its program reports the
// parent's peak too, and the parent has held the whole generated set).
ChildRun RunChild(const std::vector<QByteArray> &arguments, const QString &input = QString())
{
    std::vector<char *> argv;
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    const QByteArray in = QFile::encodeName(input);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int inFd = input.isEmpty() ? -1 : open(in.constData(), O_RDONLY);
        const int outFd = open("/dev/null", O_WRONLY);
        if ((!input.isEmpty() && (inFd < 0 || dup2(inFd, 0) < 0)) || outFd < 0 || dup2(outFd, 1) < 0)
            _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_BuilderBesideShellImport(benchmark::State &state)
{
    const std::unique_ptr<DataSet> set = Generate(state.range(0));
    const QString out = set->dir.filePath(QStringLiteral("out"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString db = set->dir.filePath(QStringLiteral("shell.db"));
    const QString script = set->dir.filePath(QStringLiteral("import.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the shell script");
        f.write("PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n.mode csv\n.import " + QFile::encodeName(set->csv)
                + " addresses\nCREATE INDEX addresses_postcode ON addresses (postcode);\n");
    }
    double builderSeconds = 0, builderPeak = 0, shellSeconds = 0, shellPeak = 0;
    int shellRuns = 0;
    for (auto _ : state) {
        const ChildRun builder = RunChild({QByteArray(KORVAL_DATABUILDER), "--addresses", QFile::encodeName(set->csv), "--output",
                                           QFile::encodeName(out), "--date", "20261222", "--quiet"});
        if (!builder.ok) {
            state.SkipWithError("the builder failed");
            return;
        }
        state.SetIterationTime(builder.seconds);
        builderSeconds += builder.seconds;
        builderPeak = std::max(builderPeak, builder.peakMegabytes);
        if (!shell.isEmpty()) {
            QFile::remove(db);
            const ChildRun imported = RunChild({QFile::encodeName(shell), QFile::encodeName(db)}, script);
            QFile::remove(db);
            if (!imported.ok) {
                state.SkipWithError("the sqlite3 shell's import failed");
                return;
            }
            shellSeconds += imported.seconds;
            shellPeak = std::max(shellPeak, imported.peakMegabytes);
            ++shellRuns;
        }
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(set->rows);
    state.counters["postcodes"] = double(set->postcodes);
    state.counters["builder_s"] = builderSeconds / n;
    state.counters["builder_rows_per_s"] = double(set->rows) * n / builderSeconds;
    state.counters["builder_peak_MB"] = builderPeak;
    if (shellRuns > 0) {
        state.counters["shell_import_index_s"] = shellSeconds / shellRuns;
        state.counters["shell_peak_MB"] = shellPeak;
        // Below 1: the builder is faster than the shell's import plus index.
        state.counters["builder_over_shell"] = (builderSeconds / n) / (shellSeconds / shellRuns);
    } else {
        state.SetLabel("no sqlite3 shell: the comparison is left out");
    }
}
BENCHMARK(BM_BuilderBesideShellImport)->Arg(1000000)->Arg(5000000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qgetenv("KORVAL_BENCH_NATIONAL") == "1")
        benchmark::RegisterBenchmark("BM_BuilderBesideShellImport", BM_BuilderBesideShellImport)
            ->Arg(30000000)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
