// The command path: how many messages per second pass the command slot from a writer thread
// to the reading end (none may be lost), and how long the launcher takes from its start until
// its command waits in the slot.
#include "common/bespoke.h"
#include "common/mailslot.h"
#include "common/system.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace korval;

namespace {

struct Runtime {
    Runtime()
    {
        qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/config")).toUtf8());
        qputenv("KORVAL_MACHINE_REGISTRY", (folder.path() + QStringLiteral("/machine")).toUtf8());
        qputenv("KORVAL_USER_REGISTRY", (folder.path() + QStringLiteral("/user")).toUtf8());
    }
    QTemporaryDir folder{QStringLiteral("/tmp/bench-ipc-XXXXXX")};
};

void BM_SlotMessages(benchmark::State &state)
{
    Runtime runtime;
    const QString name = CommandSlotName(1);
    int server = OpenMailslot(name, true);
    int writer = OpenMailslot(name, false);
    if (server == 0 || writer == 0) {
        state.SkipWithError("no slot");
        return;
    }
    const int batch = int(state.range(0));
    const QString command = QStringLiteral("/play:T|ZZ99|Orders|-1|,,ZZ98 7XY");
    qint64 received = 0;
    qint64 sent = 0;
    for (auto _ : state) {
        std::atomic<int> written = 0;
        std::thread sender([&] {
            for (int i = 0; i < batch; ++i)
                written += WriteMailslot(writer, command) == command.size() ? 1 : 0;
        });
        int got = 0;
        QString text;
        while (got < batch) {
            text.clear();
            if (ReadMailslot(server, text) > 0) {
                if (text != command) {
                    state.SkipWithError("a message changed on the way");
                    break;
                }
                ++got;
            } else {
                std::this_thread::yield();
            }
        }
        sender.join();
        sent += written;
        received += got;
    }
    if (sent != received)
        state.SkipWithError("messages were lost");
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    CloseMailslot(writer);
    CloseMailslot(server);
}
BENCHMARK(BM_SlotMessages)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LauncherToSlot(benchmark::State &state)
{
    Runtime runtime;
    QString name;
    int server = CreateCommandMailslot(name);
    PublishCommandMailslot(name);
    QString path = runtime.folder.path();
    QString yes = QStringLiteral("Y");
    SetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"), QStringLiteral("PATH"), path);
    SetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Adrello"), QStringLiteral("i"), yes, false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess lookup;
        lookup.setProcessEnvironment(environment);
        lookup.start(QStringLiteral(KORVAL_LOOKUP_PROGRAM), {QStringLiteral("/play:|ZZ99|Orders|-1|,,")});
        QString text;
        while (ReadMailslot(server, text) == 0)
            std::this_thread::yield();
        state.PauseTiming();
        lookup.waitForFinished(30000);
        state.ResumeTiming();
    }
    CloseMailslot(server);
}
BENCHMARK(BM_LauncherToSlot)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // for QProcess
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
