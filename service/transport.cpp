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

QString DecodeReplyText(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().toLower();
    }
    if (charset.size() >= 2 && (charset.startsWith('"') || charset.startsWith('\'')))
        charset = charset.mid(1, charset.size() - 2);
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    // Latin-1 and ASCII as declared on the web mean Windows-1252, of which they are subsets.
    static const QList<QByteArray> cp1252 = {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "latin1",
                                             "latin-1", "l1", "us-ascii", "ascii"};
    if (cp1252.contains(charset))
        return DecodeCp1252(body);
    return DecodeUtf8OrCp1252(body);
}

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
