// The main program's HTTP transport: one GET per call, waited for in a nested event loop so
// the windows, timers and the STOP button stay alive meanwhile.
#pragma once

#include "common/filenames.h"
#include "common/text.h"
#include "platform/net/webget.h"
#include "service/servicecontext.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

namespace korval::service {

// The name of the proxy file, read from ProgramFolder.

// A reply body as text, by its declared charset (the decoder of common/text).
using korval::DecodeReplyText;

// The proxy a value names (host:port, [IPv6]:port or http://host:port); nothing for a value
// that cannot be read.
using net::ProxyFromSetting;

class HttpTransport : public QObject {
    Q_OBJECT
public:
    explicit HttpTransport(ServiceContext &context, QObject *parent = nullptr);

    // The reply body of a GET of `URL`, decoded by DecodeReplyText; "" for an empty URL
    // (nothing is sent, the proxy file is not read); "TimeOut" when no whole reply came within
    // the context's time limit, after a transport failure (a connection refused, dropped or
    // closed before the announced body was complete) once that limit has passed, at once when
    // AbortFlg is set, and for an address that is not http or https. Any HTTP status counts
    // as a reply; "TimeOut" at once when the proxy value cannot be read (logged, naming it).
    // The request is sent once: a dropped connection is not retried. Each call has its
    // own request, so a call made while another waits gets its own answer; AbortFlg ends
    // every waiting call.
    // `repliedFrom`, when given, receives the address the reply came from (after redirects;
    // empty without a reply).
    QString GetURL(const QString &URL, QUrl *repliedFrom = nullptr);

    // The proxy file has been looked at (once per run, at the first call with a URL).
    bool ProxyRead() const { return proxyRead_; }
    // The proxy value in force ("" for the default access).
    QString ProxyValue() const { return proxyValue_; }
    // How many calls are waiting now.
    int WaitingCalls() const { return waiting_; }

    // Replies are bounded: a larger body is refused as a failure.
    static constexpr qint64 MaximumReplyBytes = 32 * 1024 * 1024;

private:
    void ReadProxyOnce();

    ServiceContext &context_;
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    bool proxyRead_ = false;
    bool proxyRefused_ = false;  // the proxy value could not be read: nothing is sent
    QString proxyValue_;
    int waiting_ = 0;
};

} // namespace korval::service
