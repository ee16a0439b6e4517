// Call-up latency and idle memory of the main program, on a local-mode installation laid down
// in a temporary folder as the run script lays it. Targets: a call-up under 100 ms from the
// hot key's release to the lookup window shown and active with the focus in its find box, and
// under 60 MB resident for the idle program. Run inside tests/support/test-desktop.sh.
#include "common/system.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"
#include "tests/support/targets/temp_installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace x11 = korval::x11;
using korval::testing::RunTool;
using korval::testing::TempInstallation;

namespace {

// The installation with the program started; `ok` once it has published its command slot.
struct Installation {
    TempInstallation temp;
    bool ok = temp.Lay() && temp.StartProgram();
};

bool LookupWindowActive()
{
    return x11::WindowTitle(x11::ActiveWindow()).contains(QStringLiteral("Tavoly"));
}

// Resident memory of a process in kilobytes (VmRSS), 0 when unknown.
double ResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

void BM_CallUpLatency(benchmark::State &state)
{
    Installation installation;
    auto form = korval::testing::TargetProgram::StartFixtureForm(QStringLiteral("Korval Bench Form"), 3);
    if (!installation.ok || !form) {
        state.SkipWithError("the program or the target did not start (run in the test desktop)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            QString::number(form->Window())});
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("super+s")});
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("s")});
        state.ResumeTiming();
        // The call-up runs once the key is released.
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("super")});
        QElapsedTimer timer;
        timer.start();
        while (!LookupWindowActive() && timer.elapsed() < 5000)
            QThread::msleep(1);
        state.PauseTiming();
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        state.ResumeTiming();
    }
    state.counters["idle_rss_kb"] = ResidentKb(installation.temp.Program().processId());
}
BENCHMARK(BM_CallUpLatency)->Unit(benchmark::kMillisecond)->Iterations(20);

// From starting the launcher with a bespoke caller's command to the lookup window shown and
// active: the launcher's own start, the message through the command slot, and the call-up.
void BM_LauncherToWindow(benchmark::State &state)
{
    Installation installation;
    auto form = korval::testing::TargetProgram::StartFixtureForm(QStringLiteral("Korval Bench Caller"), 3);
    if (!installation.ok || !form) {
        state.SkipWithError("the program or the target did not start (run in the test desktop)");
        return;
    }
    // The launcher has run the client installer before, so it forwards the command.
    QString installed = QStringLiteral("Y");
    korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"),
                        QStringLiteral("i"), installed, false);
    const QString launcher = QDir(installation.temp.InstallFolder()).filePath("lookup");
    for (auto _ : state) {
        state.PauseTiming();
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            QString::number(form->Window())});
        state.ResumeTiming();
        QProcess lookup;
        lookup.start(launcher, {QStringLiteral("/play:|ZZ99|Bench|-1|,,ZZ98 7XY")});
        QElapsedTimer timer;
        timer.start();
        while (!LookupWindowActive() && timer.elapsed() < 5000)
            QThread::msleep(1);
        state.PauseTiming();
        lookup.waitForFinished(5000);
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LauncherToWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleResidentMemory(benchmark::State &state)
{
    Installation installation;
    if (!installation.ok) {
        state.SkipWithError("the program did not start (run in the test desktop)");
        return;
    }
    QThread::msleep(1000);
    double kb = 0;
    for (auto _ : state)
        kb = ResidentKb(installation.temp.Program().processId());
    state.counters["rss_mb"] = kb / 1024.0;
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
