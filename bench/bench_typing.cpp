// Delivering an 80-character address into a terminal running the key recorder, with no
// pauses, measured until the recorder has received the last character; also for an address
// with characters the keyboard layout lacks. Every run checks that nothing was lost or
// reordered. Run it inside the test desktop:
//   tests/support/test-desktop.sh build/bin/bench/bench_typing
#include "delivery/keyscript.h"
#include "delivery/sendkeys.h"
#include "tests/support/targets/target_program.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

korval::testing::TargetProgram *recorder = nullptr;

void TypeAddress(benchmark::State &state, const QString &address)
{
    const QString script = korval::EscapeKeyScriptText(address);
    const QByteArray expected = address.toUtf8();
    for (auto _ : state) {
        QString error;
        if (!korval::SendKeyString(script, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const QByteArray got = recorder->ReadBytes(static_cast<int>(expected.size()));
        if (got != expected) {
            state.SkipWithError("characters lost or reordered");
            return;
        }
    }
    state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(address.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

const QString kPlain = QStringLiteral(
    "Flat 12, Rosebery Court, 35 High Street, Little Snoring, Fakenham, NR21 0AB (UK)");
const QString kMissing = QString::fromUtf8(
    "Café Münster, 12 Über Straße, €5 Lane, Łódź Road, Señor House, Zürich, 8001 (CH)");

void BM_TypeAddress(benchmark::State &state) { TypeAddress(state, kPlain); }
void BM_TypeAddressWithMissingCharacters(benchmark::State &state) { TypeAddress(state, kMissing); }

BENCHMARK(BM_TypeAddress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeAddressWithMissingCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_typing needs the test desktop (tests/support/test-desktop.sh)\n");
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto target = korval::testing::TargetProgram::StartRecorder(QStringLiteral("Bench Recorder"), true);
    if (!target) {
        std::fprintf(stderr, "the recorder did not start\n");
        return 1;
    }
    recorder = target.get();
    std::printf("address lengths: %lld and %lld characters\n",
                static_cast<long long>(kPlain.size()), static_cast<long long>(kMissing.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
