#include "library/webroad.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "library/reply.h"
#include "platform/net/webget.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <mutex>

namespace korval::library {

namespace {

thread_local std::shared_ptr<frmInternetAccessForm> t_form;
thread_local int t_transfers = 0;  // transfers running on this thread
std::atomic<int> g_timeLimitMs{30000};
std::mutex g_probeMutex;
KeyStateProbe g_probe;

// Marks a transfer as running on this thread for the length of a scope.
struct TransferGuard {
    TransferGuard() { ++t_transfers; }
    ~TransferGuard() { --t_transfers; }
};

QString FormatThousands(double value)
{
    const qint64 whole = qint64(std::floor(value + 0.5));
    QString digits = QString::number(whole);
    for (qsizetype i = digits.size() - 3; i > (whole < 0 ? 1 : 0); i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

void SetTransferTimeLimit(int milliseconds)
{
    g_timeLimitMs = milliseconds > 0 ? milliseconds : 30000;
}

int TransferTimeLimit()
{
    return g_timeLimitMs;
}

void SetCtrlShiftProbe(KeyStateProbe probe)
{
    std::lock_guard lock(g_probeMutex);
    g_probe = std::move(probe);
}

bool TransferRunning()
{
    return t_transfers > 0;
}

std::shared_ptr<frmInternetAccessForm> InternetAccessForm()
{
    if (!t_form)
        t_form = std::make_shared<frmInternetAccessForm>();
    return t_form;
}

void UnloadInternetAccessForm()
{
    t_form.reset();
}

QString MaskDataKey(const QString &text)
{
    static const QRegularExpression key(QStringLiteral("(datakey=)([^&\\s]*)"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch m = key.match(out, from);
        if (!m.hasMatch())
            break;
        out.replace(m.capturedStart(2), m.capturedLength(2), QString(m.capturedLength(2), QLatin1Char('*')));
        from = m.capturedEnd(2);
    }
    return out;
}

QString DownloadProgressLine(const QString &name, qint64 done, qint64 size)
{
    const bool mega = size > 1000000;
    const double unit = mega ? 1000000.0 : 1000.0;
    const double percent = size > 0 ? double(done) / double(size) * 100.0 : 0.0;
    return QStringLiteral("Get file:") + name + QLatin1Char(' ') + FormatThousands(double(done) / unit) + QLatin1Char('/')
         + FormatThousands(double(size) / unit) + (mega ? QStringLiteral("Mb ") : QStringLiteral("Kb "))
         + QString::number(qint64(std::floor(percent + 0.5))) + QLatin1Char('%');
}

bool IsHttpAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool IsUpdateArchiveName(const QString &name)
{
    static const QRegularExpression rule(QStringLiteral("^UPDATE_[FTZ]_[0-9]{8}\\.zip$"));
    return rule.match(name).hasMatch();
}

void PutOnClipboard(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(DesktopLineEnds(text));
        }
}

frmInternetAccessForm::frmInternetAccessForm() = default;
frmInternetAccessForm::~frmInternetAccessForm() = default;

void frmInternetAccessForm::ReadProxy(const QString &proxyFolder)
{
    ProxyRead = true;
    if (proxyFolder.isEmpty())
        return;
    const QString proxy = ReadProxySetting(proxyFolder);
    if (!proxy.isEmpty()) {
        m_proxy = proxy;
        if (!net::ProxyFromSetting(proxy))
            LogError(net::ProxySettingRefusedText, proxy);
    }
}

bool frmInternetAccessForm::CtrlShiftHeld() const
{
    {
        std::lock_guard lock(g_probeMutex);
        if (g_probe)
            return g_probe();
    }
    return IsKeyDown(VK_CONTROL) && IsKeyDown(VK_SHIFT);
}

QString frmInternetAccessForm::GetURL(const QString &address, const QString &proxyFolder)
{
    if (TransferRunning())
        return QString();
    TransferGuard guard;
    LastState = 0;
    Busy = true;
    STOP_Internet_Download_Flg = false;
    // Busy is cleared on every way out, an exception's included.
    struct BusyClear {
        bool &busy;
        ~BusyClear() { busy = false; }
    } busyClear{Busy};
    ReplyText.clear();
    QString reply;
    if (!address.isEmpty()) {
        if (!ProxyRead)
            ReadProxy(proxyFolder);
        if (CtrlShiftHeld()) {
            PutOnClipboard(MaskDataKey(address));
            TopMsgBox(QStringLiteral("Call:\r\n") + MaskDataKey(address), vbInformation, QStringLiteral("Postcode Call (on clipboard)"));
        }
        const QUrl url(address);
        const std::optional<QNetworkProxy> proxy = net::ProxyFromSetting(m_proxy);
        if (!IsHttpAddress(address)) {
            LogError(QStringLiteral("Refused a request that is not http or https"));
            reply = QStringLiteral("TimeOut");
        } else if (!proxy) {
            reply = QStringLiteral("TimeOut");  // the proxy value was refused when it was read
        } else {
            EnsureApplicationObject();
            // Sent once: a connection that drops is a failure, never a second request.
            net::HttpGet transfer;
            QEventLoop loop;
            QObject::connect(&transfer, &net::HttpGet::finished, &loop, [&] {
                if (transfer.state() != net::HttpGet::State::Complete) {
                    LastState = 11;  // the transfer failed: the wait runs on to its limit
                    return;
                }
                ReplyText = DecodeReplyText(transfer.body(), transfer.header("Content-Type"));
                LastState = 13;
                loop.quit();
            });
            transfer.start(url, *proxy, MaxReplyBytes);
            QTimer tick;
            QElapsedTimer started;
            started.start();
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                if (STOP_Internet_Download_Flg) {
                    STOP_Internet_Download_Flg = false;
                    loop.quit();
                } else if (started.elapsed() > TransferTimeLimit()) {
                    loop.quit();
                }
            });
            tick.start(20);
            if (LastState < 11)
                LastState = 1;
            loop.exec();
            if (LastState == 13) {
                reply = ReplyText;
            } else {
                reply = QStringLiteral("TimeOut");
                transfer.abort();
            }
        }
    }
    Busy = false;
    if (CtrlShiftHeld()) {
        PutOnClipboard(MaskDataKey(reply));
        TopMsgBox(QStringLiteral("Return:\r\n") + MaskDataKey(reply), vbInformation, QStringLiteral("Postcode Return (on clipboard)"));
    }
    reply.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return reply;
}

bool frmInternetAccessForm::GetHTTPFile(const QString &title, const QString &address, const QString &folder,
                                        const QString &proxyFolder, QString *failure)
{
    auto fail = [failure](const QString &why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (TransferRunning())
        return fail(QStringLiteral("Another transfer is running"));
    TransferGuard guard;
    STOP_Internet_Download_Flg = false;
    const QUrl url(address);
    const QString name = GetAfterLast(address, QLatin1Char('/'));
    if (!IsHttpAddress(address))
        return fail(QStringLiteral("Only http and https addresses can be downloaded"));
    if (!IsUpdateArchiveName(name))
        return fail(QStringLiteral("Not the name of an update archive: ") + name);
    if (!ProxyRead)
        ReadProxy(proxyFolder);
    const std::optional<QNetworkProxy> proxy = net::ProxyFromSetting(m_proxy);
    if (!proxy)
        return fail(QStringLiteral("The proxy setting cannot be read: ") + m_proxy);
    File_Title = title;
    file_name = JoinPath(folder, name);
    Caption = title;
    Label1 = QStringLiteral("Get file:") + name;
    emit progressChanged(Label1);
    EnsureApplicationObject();

    QFile::remove(file_name);
    QFile file(file_name);
    const QString path = file_name;
    // A download that does not end whole leaves no file, and the names of the download in
    // progress are cleared, whichever way it ends.
    struct PartialFile {
        QFile &file;
        QString &title, &name;
        bool keep = false;
        ~PartialFile()
        {
            file.close();
            if (!keep)
                QFile::remove(file.fileName());
            title.clear();
            name.clear();
        }
    } partial{file, File_Title, file_name};
    auto finish = [&](bool ok, const QString &why) {
        partial.keep = ok;
        file.close();
        if (!ok)
            QFile::remove(path);
        File_Title.clear();
        file_name.clear();
        return ok ? true : fail(why);
    };

    net::HttpGet transfer;  // sent once, as every request of the web road
    qint64 size = -1, done = 0;
    QString problem;
    bool complete = false;
    QEventLoop loop;
    QElapsedTimer sinceData;
    sinceData.start();
    // A failure ends the wait; the transfer is cancelled once the loop has returned.
    auto stop = [&](const QString &why) {
        if (problem.isEmpty())
            problem = why;
        loop.quit();
    };
    QObject::connect(&transfer, &net::HttpGet::headReceived, &loop, [&] {
        if (size >= 0 || !problem.isEmpty())
            return;
        const int status = transfer.status();
        if (status < 200 || status > 299)
            return stop(QStringLiteral("The server answered ") + QString::number(status));
        if (transfer.contentLength() < 0)
            return stop(QStringLiteral("The server sent no Content-Length"));
        size = transfer.contentLength();
        if (size > MaxDownloadBytes)
            return stop(QStringLiteral("The file is too large"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return stop(QStringLiteral("Cannot write ") + path);
    });
    auto drain = [&] {
        if (size < 0 || !problem.isEmpty())
            return;
        const QByteArray chunk = transfer.takeBody();
        if (chunk.isEmpty())
            return;
        sinceData.restart();
        if (file.write(chunk) != chunk.size())
            return stop(QStringLiteral("Cannot write ") + path);
        done += chunk.size();
        Label1 = DownloadProgressLine(name, done, size);
        emit progressChanged(Label1);
    };
    QObject::connect(&transfer, &net::HttpGet::bodyReceived, &loop, drain);
    QObject::connect(&transfer, &net::HttpGet::finished, &loop, [&] {
        drain();
        if (problem.isEmpty()) {
            if (transfer.state() != net::HttpGet::State::Complete && size < 0)
                problem = QStringLiteral("The download failed: ") + transfer.errorText();
            else if (size < 0)
                problem = QStringLiteral("The server sent no Content-Length");
            else if (transfer.state() != net::HttpGet::State::Complete || done != size)
                problem = QStringLiteral("The download was cut short");
            else
                complete = true;
        }
        loop.quit();
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (STOP_Internet_Download_Flg)
            stop(QStringLiteral("The download was cancelled"));
        else if (sinceData.elapsed() > TransferTimeLimit())
            stop(QStringLiteral("The download stalled"));
    });
    tick.start(20);
    transfer.start(url, *proxy, MaxDownloadBytes);
    loop.exec();
    transfer.abort();
    if (complete && !file.flush())
        return finish(false, QStringLiteral("Cannot write ") + path);
    return finish(complete, problem);
}

} // namespace korval::library
