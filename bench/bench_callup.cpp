// Call-up latency and idle memory of the main program, on a local-mode installation laid down
// in a temporary folder as the run script lays it. Targets: a call-up with a median under
// 30 ms from the hot key's release to the lookup window shown and active with the focus in its
// find box, measured from outside the program, and under 60 MB resident for the idle program.
// Run inside tests/support/test-desktop.sh.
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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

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

// Hides the lookup window as its close box does (openbox closes the active window on Alt+F4).
void CloseLookupWindow()
{
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    QElapsedTimer timer;
    timer.start();
    while (LookupWindowActive() && timer.elapsed() < 5000)
        QThread::msleep(5);
}

// The program on its installation, a fixture form as the target, and the X event watcher.
struct Desk {
    Desk(const QString &title, int fields)
        : form(korval::testing::TargetProgram::StartFixtureForm(title, fields))
    {
    }
    Installation installation;
    std::unique_ptr<korval::testing::TargetProgram> form;
    x11::ActivationWatcher watcher;
    bool Ok(benchmark::State &state) const
    {
        const bool ok = installation.ok && form && watcher.IsAvailable();
        if (!ok)
            state.SkipWithError("the program or the target did not start (run in the test desktop)");
        return ok;
    }
};

double Median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Super+S over the target, sent by the watcher; the milliseconds from the release (the call-up
// runs once the key is released) to the lookup window active with the focus, -1 on time-out.
double CallUpFromOutside(x11::ActivationWatcher &watcher, std::uint64_t target)
{
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                        QString::number(target)});
    watcher.SendKey("Super_L", true);
    watcher.SendKey("s", true);
    watcher.SendKey("s", false);
    watcher.SendKey("Super_L", false);
    return watcher.WaitForActive(QStringLiteral("Tavoly"), 5000);
}

// Measured from outside the program, by an X event watcher: from the hot key's release (sent
// by the watcher itself) to the lookup window active with the keyboard focus, which the
// program has put in the find box before showing the window.
void BM_CallUpLatency(benchmark::State &state)
{
    Desk desk(QStringLiteral("Korval Bench Form"), 3);
    if (!desk.Ok(state))
        return;
    auto &[installation, form, watcher] = desk;
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = CallUpFromOutside(watcher, form->Window());
        if (ms < 0) {
            state.SkipWithError("the lookup window did not come up");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        CloseLookupWindow();
    }
    state.counters["median_ms"] = Median(times);
    state.counters["idle_rss_kb"] = ResidentKb(installation.temp.Program().processId());
}
BENCHMARK(BM_CallUpLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// From the pick (Enter on a line of the list) to the first character received by the target,
// a Qt form that the shipped form definition types into (method 20). Of that time the
// program's defined waits are 120 ms: 100 ms before the window hides for the key delivery and
// the method's 20 ms before the first keys; "ours_ms" is the rest (fetch, hiding, activating
// the target again, key injection, and the target's own handling). The time splits at the
// moment the target is active again: "to_target_active_ms" (fetch, the 100 ms wait, hiding,
// the window manager) and "target_active_to_char_ms" (the 20 ms pause, injection, the target).
void BM_PickToFirstCharacter(benchmark::State &state)
{
    Desk desk(QStringLiteral("Korval Bench Pick"), 5);
    if (!desk.Ok(state))
        return;
    auto &[installation, form, watcher] = desk;
    std::vector<double> times, toTarget, afterActive;
    for (auto _ : state) {
        if (CallUpFromOutside(watcher, form->Window()) < 0) {
            state.SkipWithError("the lookup window did not come up");
            return;
        }
        // The demonstration search puts the focus on the list, its first line current.
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("ZZ99")});
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QThread::msleep(300);
        const QByteArray before = form->Contents();
        watcher.SendKey("Return", true);
        QElapsedTimer timer;
        timer.start();
        watcher.SendKey("Return", false);
        // The lookup window has hidden and the target is active again (the fetch and the
        // 100 ms wait of the key delivery lie before this, the player after it).
        toTarget.push_back(watcher.WaitForActive(QStringLiteral("Korval Bench Pick"), 5000));
        while (form->Contents() == before && timer.elapsed() < 5000)
            QThread::usleep(500);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (form->Contents() == before) {
            state.SkipWithError("nothing arrived at the target");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        afterActive.push_back(ms - toTarget.back());
        // The rest of the address, before the next call-up.
        const int delivered = before.count("ZZ99 4IU");
        while (form->Contents().count("ZZ99 4IU") == delivered && timer.elapsed() < 10000)
            QThread::msleep(5);
        QThread::msleep(100);
    }
    state.counters["median_ms"] = Median(times);
    state.counters["ours_ms"] = Median(times) - 120;
    state.counters["to_target_active_ms"] = Median(toTarget);
    state.counters["target_active_to_char_ms"] = Median(afterActive);
}
BENCHMARK(BM_PickToFirstCharacter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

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
        CloseLookupWindow();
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
