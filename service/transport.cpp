#include "service/transport.h"

#include "common/files.h"
#include "common/text.h"
#include "platform/net/webget.h"
#include "service/query.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace korval::service {

namespace {
constexpr int PollIntervalMs = 20;
const QString TimeOutText = QStringLiteral("TimeOut");
} // namespace

HttpTransport::HttpTransport(ServiceContext &context, QObject *parent)
    : QObject(parent), context_(context)
{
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
    proxy_ = ProxyFromSetting(value);
}

QString HttpTransport::GetURL(const QString &URL, QUrl *repliedFrom)
{
    if (repliedFrom)
        *repliedFrom = QUrl();
    if (URL.isEmpty())
        return QString();
    ReadProxyOnce();

    const QUrl url = QUrl::fromEncoded(URL.toUtf8(), QUrl::StrictMode);
    if (!IsWebUrl(url)) {
        LogError(QStringLiteral("Request refused: not an http or https address"), url.scheme());
        return TimeOutText;
    }

    net::HttpGet request;
    QEventLoop loop;
    connect(&request, &net::HttpGet::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(PollIntervalMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (context_.AbortFlg || clock.elapsed() > context_.RequestTimeLimitMs)
            loop.quit();
    });
    poll.start();
    request.start(url, proxy_, MaximumReplyBytes);

    ++waiting_;
    QString result;
    for (;;) {
        // A whole answer (any status) is the result. A failed transfer (refused, dropped, cut
        // short, too large) is no answer: the wait runs on to the limit or STOP.
        if (request.state() == net::HttpGet::State::Complete) {
            result = DecodeReplyText(request.body(), request.header("Content-Type"));
            if (repliedFrom)
                *repliedFrom = request.url();
            break;
        }
        if (context_.AbortFlg || clock.elapsed() > context_.RequestTimeLimitMs) {
            result = TimeOutText;
            break;
        }
        loop.exec();
    }
    --waiting_;
    poll.stop();
    request.abort();
    return result;
}

} // namespace korval::service
