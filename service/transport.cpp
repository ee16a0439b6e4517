#include "service/transport.h"

#include "common/files.h"
#include "common/text.h"
#include "service/query.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace korval::service {

namespace {
constexpr int PollIntervalMs = 20;
const QString TimeOutText = QStringLiteral("TimeOut");
} // namespace

QString ReadProxySetting(const QString &folder)
{
    const QString path = JoinPath(folder, ProxySettingsFileName);
    if (!FileExists(path))
        return QString();
    const QString text = u' ' + ReadTextFile(path, QString(), QString()) + u' ';
    return GetBetweenTags(QStringLiteral("<Proxy_Port_80>"), text, QStringLiteral("</Proxy_Port_80>"));
}

QNetworkProxy ProxyFromSetting(const QString &value)
{
    // The value stays as written; only the host and port are taken out of it for the client.
    QString host = value.trimmed();
    quint16 port = 80;
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0) {
        bool ok = false;
        const uint p = host.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p <= 65535) {
            port = quint16(p);
            host.truncate(colon);
        }
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}

HttpTransport::HttpTransport(ServiceContext &context, QObject *parent)
    : QObject(parent), context_(context)
{
    manager_.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

void HttpTransport::ReadProxyOnce()
{
    if (proxyRead_)
        return;
    proxyRead_ = true;
    const QString value = ReadProxySetting(ProgramFolder());
    if (value.isEmpty())
        return;
    proxyValue_ = value;
    manager_.setProxy(ProxyFromSetting(value));
}

QString HttpTransport::GetURL(const QString &URL)
{
    if (URL.isEmpty())
        return QString();
    ReadProxyOnce();

    const QUrl url = QUrl::fromEncoded(URL.toUtf8(), QUrl::StrictMode);
    if (!IsWebUrl(url)) {
        LogError(QStringLiteral("Request refused: not an http or https address"), url.scheme());
        return TimeOutText;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager_.get(request);

    QEventLoop loop;
    bool finished = false;
    bool tooLarge = false;
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > MaximumReplyBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(PollIntervalMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (context_.AbortFlg || clock.elapsed() > context_.RequestTimeLimitMs)
            loop.quit();
    });
    poll.start();

    ++waiting_;
    QString result;
    for (;;) {
        // A reply the server answered (any status) is the result; a transport failure leaves
        // the wait running until the limit or STOP.
        if (finished && !tooLarge
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            result = QString::fromUtf8(reply->readAll());
            break;
        }
        if (context_.AbortFlg || clock.elapsed() > context_.RequestTimeLimitMs || tooLarge) {
            result = TimeOutText;
            break;
        }
        loop.exec();
    }
    --waiting_;
    poll.stop();
    reply->disconnect(&loop);
    if (!finished)
        reply->abort();
    reply->deleteLater();
    return result;
}

} // namespace korval::service
