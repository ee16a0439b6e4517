// The library's web road beside the curl program, in one run, against the same fake lookup
// service (processes of their own on 127.0.0.1, one for http and one for https): each makes the
// same list requests, each request on a fresh connection (the service closes every one). Like
// with like: one curl process makes all its requests, so its start counts for nothing, and over
// https both trust the same store, the system's bundle with the test authority added (the road
// through SSL_CERT_FILE, curl through --cacert), and check the peer and its name. Compare the
// time per 50 requests of the two; target: the web road within 10 % of curl, http and https.
#include "library/tavolypostcode.h"
#include "library/webroad.h"
#include "tests/support/fakeservice/fakeservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using korval::library::TavolyPostCode;

namespace {

constexpr int Batch = 50;
// The batches the curl process makes, one after the other.
constexpr int CurlRounds = 20;

struct Service {
    QProcess process;
    QString base;
    bool start(const QStringList &extra = {})
    {
        process.setStandardErrorFile(QProcess::nullDevice());  // its log of every request
        process.start(QStringLiteral(KORVAL_FAKESERVICE),
                      QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fixtures"),
                                  QStringLiteral(KORVAL_FAKESERVICE_FIXTURES), QStringLiteral("--datakey"), QStringLiteral("KEY1")}
                          + extra);
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        base = QString::fromUtf8(process.readLine()).trimmed();
        return base.startsWith(QStringLiteral("http"));
    }
    ~Service()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

Service *g_services[2] = {nullptr, nullptr};  // http, https
QString g_trustFile;                          // the system's bundle and the test authority

QString RequestUrl(int https)
{
    return g_services[https]->base + QStringLiteral("/xmlservice/SearchForAddress.aspx?datakey=KEY1&postcode=KV1%202AB&COM=1");
}

void BM_WebRoad(benchmark::State &state)
{
    TavolyPostCode o;
    const QString url = RequestUrl(int(state.range(0)));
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
BENCHMARK(BM_WebRoad)->ArgName("https")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One curl process makes CurlRounds batches; the time of a batch is its share of the whole.
void BM_CurlProgram(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("requests.curlrc")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the curl configuration");
        return;
    }
    const QByteArray url = RequestUrl(int(state.range(0))).toUtf8();
    for (int i = 0; i < Batch * CurlRounds; ++i)
        config.write("url = \"" + url + "\"\noutput = \"/dev/null\"\n");
    config.close();
    const QStringList arguments = {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail-with-body"),
                                   QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("--cacert"), g_trustFile,
                                   QStringLiteral("--config"), config.fileName()};
    for (auto _ : state) {
        QProcess curl;
        const auto started = std::chrono::steady_clock::now();
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
            state.SkipWithError(("curl failed: " + curl.errorString() + QString::fromLocal8Bit(curl.readAllStandardError())).toStdString().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / CurlRounds);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_CurlProgram)->ArgName("https")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The system's bundle with the test authority at its end.
bool WriteTrustFile(const QString &path, const QString &authority)
{
    QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    QFile test(authority);
    QFile out(path);
    if (!system.open(QIODevice::ReadOnly) || !test.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    return out.write(system.readAll() + "\n" + test.readAll()) > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    korval::test::TestCertificates certificates;
    if (!certificates.make()) {
        std::fprintf(stderr, "bench_webroad: no test certificates: %s\n", qPrintable(certificates.error));
        return 1;
    }
    g_trustFile = certificates.folder + QStringLiteral("/trusted.pem");
    if (!WriteTrustFile(g_trustFile, certificates.caFile)) {
        std::fprintf(stderr, "bench_webroad: cannot write the trusted authorities\n");
        return 1;
    }
    qputenv("SSL_CERT_FILE", g_trustFile.toUtf8());
    Service http, https;
    if (!http.start() || !https.start({QStringLiteral("--tls"), certificates.serverCert, certificates.serverKey})) {
        std::fprintf(stderr, "bench_webroad: the fake service did not start\n");
        return 1;
    }
    g_services[0] = &http;
    g_services[1] = &https;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_services[0] = g_services[1] = nullptr;
    return 0;
}
