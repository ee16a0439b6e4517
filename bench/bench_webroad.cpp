// The library's web road beside the curl program, in one run, against the same fake lookup
// service (a process of its own on 127.0.0.1): each makes the same list requests, each request
// on a fresh connection. The curl program makes a batch of requests per start, so its start
// counts little. Compare the requests per second of the two; target: the web road within 10 %
// of curl.
#include "library/tavolypostcode.h"
#include "library/webroad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <chrono>

using korval::library::TavolyPostCode;

namespace {

constexpr int Batch = 50;

struct Service {
    QProcess process;
    QString base;
    bool start()
    {
        process.setStandardErrorFile(QProcess::nullDevice());  // its log of every request
        process.start(QStringLiteral(KORVAL_FAKESERVICE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fixtures"),
                       QStringLiteral(KORVAL_FAKESERVICE_FIXTURES), QStringLiteral("--datakey"), QStringLiteral("KEY1")});
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        base = QString::fromUtf8(process.readLine()).trimmed();
        return base.startsWith(QStringLiteral("http://"));
    }
    ~Service()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

Service *g_service = nullptr;

QString RequestUrl()
{
    return g_service->base + QStringLiteral("/xmlservice/SearchForAddress.aspx?datakey=KEY1&postcode=KV1%202AB&COM=1");
}

void BM_WebRoad(benchmark::State &state)
{
    TavolyPostCode o;
    const QString url = RequestUrl();
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < Batch; ++i) {
            const QString reply = o.GetDataFromHTTPRequest(url);
            if (!reply.startsWith(QStringLiteral("<"))) {
                state.SkipWithError("the web road got no reply");
                return;
            }
            bytes += reply.size();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_WebRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CurlProgram(benchmark::State &state)
{
    QStringList arguments = {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail-with-body"),
                             QStringLiteral("--noproxy"), QStringLiteral("*")};
    for (int i = 0; i < Batch; ++i)
        arguments << QStringLiteral("--output") << QStringLiteral("/dev/null") << RequestUrl();
    for (auto _ : state) {
        QProcess curl;
        const auto started = std::chrono::steady_clock::now();
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            state.SkipWithError(("curl failed: " + curl.errorString() + QString::fromLocal8Bit(curl.readAllStandardError())).toStdString().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_CurlProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Service service;
    if (!service.start()) {
        std::fprintf(stderr, "bench_webroad: the fake service did not start\n");
        return 1;
    }
    g_service = &service;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_service = nullptr;
    return 0;
}
