// korval-databuilder: writes the local address data files from CSV files.
//   korval-databuilder --addresses FILE --postzon FILE --output FOLDER [--date YYYYMMDD]
//                      [--working-set MB] [--quiet]
// On a terminal it shows its progress on one line that it rewrites (the stage, the rows done,
// the rows per second) and a summary at the end; when its output is not a terminal it prints a
// line when each stage begins and the summary. --quiet prints only failures. SIGINT and SIGTERM
// stop the build: the temporary files go and the data files stay as they were.
#include "tools/databuilder/builder.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int signal)
{
    g_signal = signal;
    g_stop.store(true);
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// 12345678 as "12,345,678".
std::string Grouped(qint64 n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// The progress of a build on standard output.
class ProgressDisplay {
public:
    ProgressDisplay(korval::databuilder::BuildProgress &progress, bool terminal) : m_progress(progress), m_terminal(terminal)
    {
        progress.stageBegins = [this](const QString &stage) { StageBegins(stage); };
        if (m_terminal)
            m_ticker = std::thread([this] { Tick(); });
    }
    ~ProgressDisplay() { End(); }
    // Stops the display and clears its line.
    void End()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended)
                return;
            m_ended = true;
        }
        m_wake.notify_all();
        if (m_ticker.joinable())
            m_ticker.join();
        if (m_terminal) {
            std::fputs("\r\x1b[K", stdout);
            std::fflush(stdout);
        }
    }

private:
    void StageBegins(const QString &stage)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stage = stage.toStdString();
        m_since.start();
        if (!m_terminal) {
            std::printf("%s\n", m_stage.c_str());
            std::fflush(stdout);
        } else {
            Show();
        }
    }
    void Tick()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ended) {
            m_wake.wait_for(lock, std::chrono::milliseconds(250));
            if (!m_ended && !m_stage.empty())
                Show();
        }
    }
    // The line: "writing: 1,200,000 of 30,000,000 rows, 410,000 rows/s".
    void Show()
    {
        const qint64 rows = m_progress.rows.load(), total = m_progress.total.load();
        const double seconds = double(m_since.elapsed()) / 1000.0;
        std::string line = "\r" + m_stage;
        if (rows > 0 || total > 0) {
            line += ": " + Grouped(rows);
            if (total > 0)
                line += " of " + Grouped(total);
            line += " rows";
            if (seconds >= 0.5)
                line += ", " + Grouped(qint64(double(rows) / seconds)) + " rows/s";
        } else {
            line += "...";
        }
        line += "\x1b[K";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

    korval::databuilder::BuildProgress &m_progress;
    const bool m_terminal;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_ticker;
    std::string m_stage;
    QElapsedTimer m_since;
    bool m_ended = false;
};

const char Usage[] = "usage: korval-databuilder --addresses FILE --postzon FILE --output FOLDER [--date YYYYMMDD]"
                     " [--working-set MB] [--quiet]\n";

} // namespace

int main(int argc, char **argv)
{
    // The reading threads hand their memory to the main thread: one shared heap keeps freed
    // memory in use instead of spread over a heap per thread.
    mallopt(M_ARENA_MAX, 2);
    CatchStopSignals();
    QCoreApplication app(argc, argv);
    korval::databuilder::BuildOptions options;
    options.date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    bool quiet = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &name = args[i];
        if (name == QLatin1String("--quiet")) {
            quiet = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fputs(Usage, stderr);
            return 2;
        }
        const QString &value = args[++i];
        if (name == QLatin1String("--addresses"))
            options.addressesCsv = value;
        else if (name == QLatin1String("--postzon"))
            options.postzonCsv = value;
        else if (name == QLatin1String("--output"))
            options.outputFolder = value;
        else if (name == QLatin1String("--date"))
            options.date = value;
        else if (name == QLatin1String("--working-set")) {
            bool ok = false;
            const qint64 megabytes = value.toLongLong(&ok);
            if (!ok || megabytes < 1 || megabytes > (qint64(1) << 20)) {
                std::fprintf(stderr, "korval-databuilder: the working set is a number of megabytes (1 or more)\n");
                return 2;
            }
            options.workingSetBytes = megabytes << 20;
        } else {
            std::fprintf(stderr, "korval-databuilder: unknown option %s\n", qPrintable(name));
            return 2;
        }
    }
    if (options.outputFolder.isEmpty() || (options.addressesCsv.isEmpty() && options.postzonCsv.isEmpty())) {
        std::fputs(Usage, stderr);
        return 2;
    }
    options.cancel = &g_stop;
    korval::databuilder::BuildProgress progress;
    std::optional<ProgressDisplay> display;
    if (!quiet) {
        display.emplace(progress, isatty(STDOUT_FILENO) == 1);
        options.progress = &progress;
    }
    QElapsedTimer timer;
    timer.start();
    const auto result = korval::databuilder::BuildDataFiles(options);
    if (display)
        display->End();
    if (!result.ok) {
        std::fprintf(stderr, "korval-databuilder: %s\n", qPrintable(result.error));
        if (result.cancelled && g_signal != 0) {
            // Ends as the signal would have ended it, now that nothing is left behind.
            const int signal = g_signal;
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
        return 1;
    }
    if (!quiet) {
        const double seconds = double(timer.elapsed()) / 1000.0;
        const qint64 rows = result.addressRows + result.postzonRows;
        std::printf("%lld address rows, %lld postcodes, %lld postcode geography rows in %.1f s (%s rows/s)\n",
                    qlonglong(result.addressRows), qlonglong(result.postcodes), qlonglong(result.postzonRows), seconds,
                    Grouped(seconds > 0 ? qint64(double(rows) / seconds) : rows).c_str());
    }
    return 0;
}
