// Call-up latency and idle memory of the main program, on a local-mode installation laid down
// in a temporary folder as the run script lays it. Targets: a call-up under 100 ms from the
// hot key's release to the lookup window shown and active with the focus in its find box, and
// under 60 MB resident for the idle program. Run inside tests/support/test-desktop.sh.
#include "common/bespoke.h"
#include "common/system.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace x11 = korval::x11;
using korval::testing::RunTool;

namespace {

struct Installation {
    QTemporaryDir dir;
    QProcess program;
    bool ok = false;

    Installation()
    {
        for (const char *name : {"home", "config", "state", "machine", "user", "runtime"})
            QDir(dir.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(dir.filePath("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("runtime")));
        qputenv("KORVAL_MACHINE_REGISTRY", QFile::encodeName(dir.filePath("machine")));
        qputenv("KORVAL_USER_REGISTRY", QFile::encodeName(dir.filePath("user")));
        const QString install = dir.filePath("install");
        QProcess lay;
        lay.start(QStringLiteral(KORVAL_SOURCE_DIR "/tools/clientinstall/lay-installation.sh"),
                  {QStringLiteral(KORVAL_BUILD_DIR), install});
        if (!lay.waitForFinished(60000) || lay.exitCode() != 0)
            return;
        program.start(QDir(install).filePath("KORVAL_V020702"), {QStringLiteral("NOSPLASH")});
        if (!program.waitForStarted(10000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (korval::PublishedCommandMailslot().isEmpty() && timer.elapsed() < 15000)
            QThread::msleep(20);
        ok = !korval::PublishedCommandMailslot().isEmpty();
    }
    ~Installation()
    {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
    }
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
    state.counters["idle_rss_kb"] = ResidentKb(installation.program.processId());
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
    const QString launcher = QDir(installation.dir.filePath("install")).filePath("lookup");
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
        kb = ResidentKb(installation.program.processId());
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
