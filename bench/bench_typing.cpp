// Delivering an 80-character address into a terminal running the key recorder, with no
// pauses, measured until the recorder has received the last character; also for an address
// with characters the keyboard layout lacks, and a 40-character Cyrillic address beside the
// same address in ASCII in one run (each time with the spare keys given back and lent anew,
// as after a pause of the user's, before the delivery's pause as a delivery does; the ratio
// of the two is printed and should stay under 1.5). Every run checks
// that nothing was lost or reordered. Run it inside the test desktop:
//   tests/support/test-desktop.sh build/bin/bench/bench_typing
#include "common/files.h"
#include "delivery/keyscript.h"
#include "delivery/sendkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QApplication>
#include <QElapsedTimer>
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

// One delivery of the address as the key delivery makes it: the keyboard made ready for it,
// the delivery's pause, then its keys; the milliseconds from the first key until the recorder
// has all of it, or -1 when something was lost.
double DeliverOnce(const QString &address, QString *error)
{
    if (!korval::x11::PrepareKeys(address, korval::x11::ActiveWindow(), error))
        return -1;
    korval::Wait(0.1);  // the delivery's own pause before its first key
    QElapsedTimer timer;
    timer.start();
    if (!korval::SendKeyString(korval::EscapeKeyScriptText(address), error))
        return -1;
    const QByteArray expected = address.toUtf8();
    const bool same = recorder->ReadBytes(static_cast<int>(expected.size())) == expected;
    korval::x11::EndPreparedKeys();
    return same ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

const QString kCyrillic = QString::fromUtf8("ул. Садовая 14, кв 7, Екатеринбург 62001");
const QString kAscii = QStringLiteral("ul. Sadovaya 14, kv 7, Ekaterinburg 6201");

// The Cyrillic address and the same address in ASCII, alternately in one run.
void BM_CyrillicBesideAscii(benchmark::State &state)
{
    double cyrillicMs = 0, asciiMs = 0;
    for (auto _ : state) {
        QString error;
        // As after a pause of the user's: the spare keys given back, to be lent again.
        korval::x11::RestoreSpareKeycodes();
        const double c = DeliverOnce(kCyrillic, &error);
        const double a = c < 0 ? -1 : DeliverOnce(kAscii, &error);
        if (c < 0 || a < 0) {
            state.SkipWithError(error.isEmpty() ? "characters lost or reordered" : error.toUtf8().constData());
            return;
        }
        cyrillicMs += c;
        asciiMs += a;
    }
    state.counters["cyrillic_ms"] = cyrillicMs / double(state.iterations());
    state.counters["ascii_ms"] = asciiMs / double(state.iterations());
    state.counters["ratio"] = asciiMs > 0 ? cyrillicMs / asciiMs : 0;
}

const QString kPlain = QStringLiteral(
    "Flat 12, Rosebery Court, 35 High Street, Little Snoring, Fakenham, NR21 0AB (UK)");
const QString kMissing = QString::fromUtf8(
    "Café Münster, 12 Über Straße, €5 Lane, Łódź Road, Señor House, Zürich, 8001 (CH)");

void BM_TypeAddress(benchmark::State &state) { TypeAddress(state, kPlain); }
void BM_TypeAddressWithMissingCharacters(benchmark::State &state) { TypeAddress(state, kMissing); }

BENCHMARK(BM_TypeAddress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypeAddressWithMissingCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CyrillicBesideAscii)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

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
