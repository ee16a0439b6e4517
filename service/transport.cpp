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
    if (const std::optional<QNetworkProxy> proxy = ProxyFromSetting(value)) {
        proxy_ = *proxy;
    } else {
        proxyRefused_ = true;
        LogError(net::ProxySettingRefusedText, value);
    }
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
    // A proxy value that cannot be read sends nothing: the request fails at once (the refusal
    // was logged when the file was read).
    if (proxyRefused_)
        return TimeOutText;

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
        loop.exec();
        // STOP and the limit are looked at after the events have run and before an answer
        // that arrived meanwhile is taken: a STOP pressed while the answer came in (its box
        // still open, say) wins.
        if (context_.AbortFlg || clock.elapsed() > context_.RequestTimeLimitMs) {
            result = TimeOutText;
            break;
        }
    }
    --waiting_;
    poll.stop();
    request.abort();
    return result;
}

} // namespace korval::service
