#include "platform/net/webget.h"

#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace korval::net {

namespace {

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsWebScheme(const QString &scheme)
{
    const QString s = scheme.toLower();
    return s == u"http" || s == u"https";
}

void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The certificates trusted for https: the authorities of the store (the file SSL_CERT_FILE
// names, or the system's bundle, and the system's folder of certificates), read once and
// shared by every request of the process; read again when the file changes. Each request
// still has its own connection and its own TLS session.
class TrustStore {
public:
    // The store for `file` and `folder` (either may be empty), with a reference for the
    // caller; nullptr when nothing could be read.
    static X509_STORE *Get(const QByteArray &file, const QByteArray &folder)
    {
        static std::mutex mutex;
        static std::map<std::pair<QByteArray, QByteArray>, Entry> stores;
        struct stat st {};
        const bool present = !file.isEmpty() && ::stat(file.constData(), &st) == 0;
        const std::pair<qint64, qint64> stamp{present ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1,
                                              present ? qint64(st.st_size) : -1};
        const std::lock_guard<std::mutex> lock(mutex);
        Entry &entry = stores[{file, folder}];
        if (!entry.store || entry.stamp != stamp) {
            if (entry.store)
                X509_STORE_free(entry.store);
            entry.store = Load(file, folder);
            entry.stamp = stamp;
        }
        if (entry.store)
            X509_STORE_up_ref(entry.store);
        return entry.store;
    }

private:
    struct Entry {
        Entry() = default;
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;
        ~Entry()
        {
            if (store)
                X509_STORE_free(store);
        }
        X509_STORE *store = nullptr;
        std::pair<qint64, qint64> stamp{-1, -1};
    };
    static X509_STORE *Load(const QByteArray &file, const QByteArray &folder)
    {
        X509_STORE *store = X509_STORE_new();
        if (!store)
            return nullptr;
        // A named file that cannot be read trusts nothing (as libcurl refuses a bad file).
        bool loaded = file.isEmpty() || X509_STORE_load_file(store, file.constData()) == 1;
        if (loaded && !folder.isEmpty())
            loaded = X509_STORE_load_path(store, folder.constData()) == 1 || !file.isEmpty();
        if (!loaded) {
            X509_STORE_free(store);
            return nullptr;
        }
        // As libcurl sets up a store of its own: an authority of the store is trusted as the
        // end of a chain even when it is not a root.
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
        return store;
    }
};

// The file and folder of the trusted authorities: SSL_CERT_FILE when set, else libcurl's
// built-in bundle; libcurl's built-in folder.
std::pair<QByteArray, QByteArray> TrustLocations()
{
    static const std::pair<QByteArray, QByteArray> builtIn = [] {
        std::pair<QByteArray, QByteArray> where;
        if (CURL *probe = curl_easy_init()) {
            char *file = nullptr;
            char *folder = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file)
                where.first = file;
            if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
                where.second = folder;
            curl_easy_cleanup(probe);
        }
        return where;
    }();
    const QByteArray named = qgetenv("SSL_CERT_FILE");
    return {named.isEmpty() ? builtIn.first : named, builtIn.second};
}

// Multi handles of this thread that no transfer uses now, kept for the next request of the
// thread: making one (its tables and its wake-up socket pair) is a good part of a short
// request's cost. A transfer's connection is never kept (each request connects afresh); what a
// handle keeps between requests is its cache of looked-up names (a minute at most).
class IdleMultiHandles {
public:
    ~IdleMultiHandles()
    {
        for (CURLM *m : handles_)
            curl_multi_cleanup(m);
    }
    static CURLM *Take()
    {
        auto &idle = Mine().handles_;
        if (idle.empty())
            return curl_multi_init();
        CURLM *m = idle.back();
        idle.pop_back();
        return m;
    }
    // Keeps a handle that holds no transfer (or cleans it up when enough are kept).
    static void Give(CURLM *m)
    {
        auto &idle = Mine().handles_;
        if (idle.size() >= 4) {
            curl_multi_cleanup(m);
            return;
        }
        curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m, CURLMOPT_SOCKETDATA, nullptr);
        curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_setopt(m, CURLMOPT_TIMERDATA, nullptr);
        idle.push_back(m);
    }

private:
    static IdleMultiHandles &Mine()
    {
        thread_local IdleMultiHandles handles;
        return handles;
    }
    std::vector<CURLM *> handles_;
};

// Hands the shared store to the TLS context of one connection.
CURLcode UseTrustStore(CURL *, void *context, void *user)
{
    auto *store = static_cast<X509_STORE *>(user);
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(context), store);
    return CURLE_OK;
}

} // namespace

// libcurl's side of one transfer: a multi handle driven from the Qt event loop, one easy
// handle, and what the callbacks have read of the answer.
struct HttpGet::Engine {
    explicit Engine(HttpGet &owner) : owner(owner)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &owner, &HttpGet::onTimer);
    }
    ~Engine() { close(); }

    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    HttpGet &owner;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    QTimer timer;
    QHash<qintptr, Watch> watches;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    X509_STORE *trust = nullptr;  // the shared store of trusted authorities (https), referenced

    // Reading the answer of the current connection.
    qint64 headBytes = 0;
    long lineStatus = 0;        // status of the head being read
    bool finalHead = false;     // the head of the final answer is complete
    bool tunnelHead = false;    // the proxy's answer to CONNECT is being read
    bool redirecting = false;   // the answer is a redirect: its body is not the caller's
    qint64 discarded = 0;
    QByteArray location;
    QList<QPair<QByteArray, QByteArray>> lines;
    QString callbackError;      // why a callback stopped the transfer
    bool headArrived = false;   // to be signalled once the action has returned
    bool bodyGrew = false;

    void close()
    {
        timer.stop();
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            IdleMultiHandles::Give(multi);
        easy = nullptr;
        multi = nullptr;
        if (trust)
            X509_STORE_free(trust);
        trust = nullptr;
        // The notifiers stay with the owner (one may be signalling right now); disabled they
        // watch nothing.
        for (Watch &w : watches) {
            if (w.read)
                w.read->setEnabled(false);
            if (w.write)
                w.write->setEnabled(false);
        }
    }

    void watch(curl_socket_t socket, int what)
    {
        Watch &w = watches[qintptr(socket)];
        const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        const auto make = [&](QSocketNotifier::Type type, int flag) {
            auto *n = new QSocketNotifier(qintptr(socket), type, &owner);
            QObject::connect(n, &QSocketNotifier::activated, &owner,
                             [o = &owner, s = qintptr(socket), flag] { o->onSocket(s, flag); });
            return n;
        };
        if (reading && !w.read)
            w.read = make(QSocketNotifier::Read, CURL_CSELECT_IN);
        if (writing && !w.write)
            w.write = make(QSocketNotifier::Write, CURL_CSELECT_OUT);
        if (w.read)
            w.read->setEnabled(reading);
        if (w.write)
            w.write->setEnabled(writing);
    }

    // No exception may cross libcurl's frames: a failure in a callback stops the transfer.
    static int SocketCallback(CURL *, curl_socket_t socket, int what, void *user, void *)
    {
        auto *e = static_cast<Engine *>(user);
        try {
            e->watch(socket, what);
            return 0;
        } catch (...) {
            e->callbackError = QStringLiteral("Out of memory while watching the connection");
            return -1;
        }
    }

    static int TimerCallback(CURLM *, long milliseconds, void *user)
    {
        auto *e = static_cast<Engine *>(user);
        try {
            if (milliseconds < 0)
                e->timer.stop();
            else
                e->timer.start(int(qMin<long>(milliseconds, 24L * 3600 * 1000)));
            return 0;
        } catch (...) {
            e->callbackError = QStringLiteral("Out of memory while timing the connection");
            return -1;
        }
    }

    // One line of a head: the status line, a header, or the empty line that ends the head.
    // Lines after the final head (trailers) only count towards the bound, and so do the lines
    // of a proxy's answer to CONNECT, which come first when the request is tunnelled.
    size_t headerLine(const char *data, size_t size)
    {
        headBytes += qint64(size);
        if (headBytes > MaximumHeadBytes) {
            callbackError = QStringLiteral("The answer's head is too long");
            return 0;
        }
        if (finalHead)
            return size;
        if (tunnelHead) {
            if (size <= 2 && (data[0] == '\n' || data[0] == '\r'))
                tunnelHead = false;  // the empty line that ends the proxy's answer
            return size;
        }
        QByteArray line(data, qsizetype(size));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            lines.clear();
            location.clear();
            lineStatus = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &lineStatus);
            return size;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return size;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                for (const auto &[k, v] : lines)
                    if (k.compare("Content-Length", Qt::CaseInsensitive) == 0 && v != value) {
                        callbackError = QStringLiteral("The answer announces two lengths");
                        return 0;
                    }
            if (name.compare("Location", Qt::CaseInsensitive) == 0)
                location = value;
            lines.append({name, value});
            return size;
        }
        // The end of a head. An interim answer (1xx) is followed by the real one.
        if (lineStatus < 200)
            return size;
        if (IsRedirect(lineStatus) && !location.isEmpty()) {
            redirecting = true;
            finalHead = true;
            return size;
        }
        finalHead = true;
        owner.status_ = int(lineStatus);
        owner.headers_ = lines;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        // 204 and 304 answers never carry a body, whatever length they announce.
        owner.contentLength_ = length >= 0 && lineStatus != 204 && lineStatus != 304 ? qint64(length) : -1;
        if (owner.contentLength_ > owner.maximum_) {
            callbackError = QStringLiteral("The answer is too large");
            return 0;
        }
        headArrived = true;
        return size;
    }

    size_t bodyBytes(const char *data, size_t size)
    {
        if (redirecting) {
            discarded += qint64(size);
            if (discarded > owner.maximum_) {
                callbackError = QStringLiteral("The answer is too large");
                return 0;
            }
            return size;
        }
        if (!finalHead) {
            callbackError = QStringLiteral("Not an HTTP answer");
            return 0;
        }
        if (size > size_t(owner.maximum_ - owner.received_)) {
            callbackError = QStringLiteral("The answer is too large");
            return 0;
        }
        owner.body_.append(data, qsizetype(size));
        owner.received_ += qint64(size);
        bodyGrew = true;
        return size;
    }

    // No exception may cross libcurl's frames: a failure in a callback stops the transfer.
    static size_t HeaderCallback(char *data, size_t one, size_t count, void *user)
    {
        auto *e = static_cast<Engine *>(user);
        try {
            return e->headerLine(data, one * count);
        } catch (...) {
            e->callbackError = QStringLiteral("Out of memory while reading the answer");
            return 0;
        }
    }

    static size_t WriteCallback(char *data, size_t one, size_t count, void *user)
    {
        auto *e = static_cast<Engine *>(user);
        try {
            return e->bodyBytes(data, one * count);
        } catch (...) {
            e->callbackError = QStringLiteral("Out of memory while reading the answer");
            return 0;
        }
    }
};

std::optional<QNetworkProxy> ProxyFromSetting(const QString &value)
{
    QString text = value.trimmed();
    if (text.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // An address with the scheme http:// (a closing "/" allowed); no other scheme is spoken.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const QRegularExpressionMatch m = scheme.match(text); m.hasMatch()) {
        if (m.captured(1).compare(u"http", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        text = text.mid(m.capturedLength());
        if (text.endsWith(u'/'))
            text.chop(1);
    }
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        // [IPv6 address], optionally followed by :port
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            port = rest.mid(1);
            if (port.isEmpty())
                return std::nullopt;
        }
    } else {
        const qsizetype colon = text.indexOf(u':');
        host = colon < 0 ? text : text.left(colon);
        if (colon >= 0) {
            port = text.mid(colon + 1);
            if (port.isEmpty())
                return std::nullopt;
        }
        // A host name or an IPv4 address: letters, digits, '-', '_' and dots, nothing else
        // (a bare IPv6 address needs its brackets, or its last group would read as the port).
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_])?$"));
        if (!name.match(host).hasMatch() || host.contains(QStringLiteral("..")))
            return std::nullopt;
    }
    quint16 number = 80;
    if (!port.isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const uint p = port.toUInt();
        if (!digits.match(port).hasMatch() || p == 0 || p > 65535)
            return std::nullopt;
        number = quint16(p);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, number);
}

HttpGet::HttpGet(QObject *parent) : QObject(parent), engine_(std::make_unique<Engine>(*this))
{
    InitialiseCurlOnce();
}

HttpGet::~HttpGet()
{
    release();
}

QByteArray HttpGet::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

QByteArray HttpGet::takeBody()
{
    return std::exchange(body_, QByteArray());
}

void HttpGet::start(const QUrl &url, const QNetworkProxy &proxy, qint64 maximumBodyBytes)
{
    release();
    proxy_ = proxy;
    maximum_ = qMax<qint64>(0, maximumBodyBytes);
    redirects_ = 0;
    state_ = State::Running;
    error_.clear();
    begin(url);
}

void HttpGet::abort()
{
    release();
    if (state_ == State::Running) {
        state_ = State::Failed;
        error_ = QStringLiteral("The request was cancelled");
    }
}

void HttpGet::release()
{
    ++generation_;
    engine_->close();
}

void HttpGet::begin(const QUrl &url)
{
    release();
    url_ = url;
    status_ = 0;
    headers_.clear();
    contentLength_ = -1;
    body_.clear();
    received_ = 0;
    Engine &e = *engine_;
    e.headBytes = 0;
    e.lineStatus = 0;
    e.finalHead = false;
    e.tunnelHead = false;
    e.redirecting = false;
    e.discarded = 0;
    e.location.clear();
    e.lines.clear();
    e.callbackError.clear();
    e.headArrived = false;
    e.bodyGrew = false;
    e.errorBuffer[0] = 0;

    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) {
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == generation_)
                fail(QStringLiteral("Only http and https addresses can be requested"));
        }, Qt::QueuedConnection);
        return;
    }

    e.multi = IdleMultiHandles::Take();
    e.easy = curl_easy_init();
    if (!e.multi || !e.easy) {
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == generation_)
                fail(QStringLiteral("The HTTP engine could not be set up"));
        }, Qt::QueuedConnection);
        return;
    }
    curl_multi_setopt(e.multi, CURLMOPT_SOCKETFUNCTION, &Engine::SocketCallback);
    curl_multi_setopt(e.multi, CURLMOPT_SOCKETDATA, &e);
    curl_multi_setopt(e.multi, CURLMOPT_TIMERFUNCTION, &Engine::TimerCallback);
    curl_multi_setopt(e.multi, CURLMOPT_TIMERDATA, &e);

    CURL *h = e.easy;
    const QByteArray address = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, one connection per hop
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Clean-up never waits for a name lookup still running in libcurl's resolver thread: the
    // thread is left to end by itself, so a slow name server never holds up the caller's event
    // loop when a request is abandoned.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (url.scheme().toLower() == u"https") {
        // The authorities come from the shared store, not from reading the bundle again for
        // every connection; nothing trusted when it cannot be read.
        const auto [file, folder] = TrustLocations();
        e.trust = TrustStore::Get(file, folder);
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // libcurl's own cache (per multi handle) would override it
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &UseTrustStore);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, e.trust);
    }
    if (proxy_.type() == QNetworkProxy::HttpProxy && !proxy_.hostName().isEmpty()) {
        QHostAddress literal;
        const QByteArray host = literal.setAddress(proxy_.hostName()) && literal.protocol() == QAbstractSocket::IPv6Protocol
                                    ? "[" + proxy_.hostName().toLatin1() + "]"
                                    : QUrl::toAce(proxy_.hostName());
        const QByteArray proxy = "http://" + host + ':' + QByteArray::number(proxy_.port());
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        // The proxy's answer to CONNECT reaches the header callback, so the head bound holds
        // for it too; the callback passes over it.
        e.tunnelHead = url.scheme().toLower() == u"https";
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct, whatever the environment says
    }
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maximum_));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Engine::HeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &e);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Engine::WriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &e);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, e.errorBuffer);
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    if (curl_multi_add_handle(e.multi, h) != CURLM_OK) {
        const quint64 generation = generation_;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == generation_)
                fail(QStringLiteral("The HTTP engine could not start the request"));
        }, Qt::QueuedConnection);
    }
}

void HttpGet::onTimer()
{
    if (!engine_->multi || state_ != State::Running)
        return;
    int running = 0;
    curl_multi_socket_action(engine_->multi, CURL_SOCKET_TIMEOUT, 0, &running);
    afterAction();
}

void HttpGet::onSocket(qintptr socket, int what)
{
    if (!engine_->multi || state_ != State::Running)
        return;
    int running = 0;
    curl_multi_socket_action(engine_->multi, curl_socket_t(socket), what, &running);
    afterAction();
}

// After libcurl has acted: tell the caller what arrived (outside libcurl's frames, so a
// handler may abort), then end, fail or follow a redirect when the transfer is done.
void HttpGet::afterAction()
{
    const quint64 generation = generation_;
    Engine &e = *engine_;
    if (e.headArrived) {
        e.headArrived = false;
        emit headReceived();
        if (generation != generation_ || state_ != State::Running)
            return;
    }
    if (e.bodyGrew) {
        e.bodyGrew = false;
        emit bodyReceived(received_);
        if (generation != generation_ || state_ != State::Running)
            return;
    }
    if (!e.multi)
        return;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(e.multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        if (code != CURLE_OK) {
            QString why = e.callbackError;
            if (why.isEmpty()) {
                why = QString::fromUtf8(curl_easy_strerror(code));
                if (e.errorBuffer[0])
                    why += QStringLiteral(": ") + QString::fromUtf8(e.errorBuffer);
            }
            return fail(why);
        }
        if (e.redirecting) {
            char *next = nullptr;
            curl_easy_getinfo(e.easy, CURLINFO_REDIRECT_URL, &next);
            const QUrl target = next ? QUrl::fromEncoded(QByteArray(next)) : url_.resolved(QUrl::fromEncoded(e.location));
            if (++redirects_ > MaximumRedirects)
                return fail(QStringLiteral("Too many redirects"));
            if (!IsWebScheme(target.scheme()) || !target.isValid())
                return fail(QStringLiteral("Redirect to an address that is not http or https refused"));
            if (url_.scheme().toLower() == u"https" && target.scheme().toLower() != u"https")
                return fail(QStringLiteral("Redirect from https to a less safe address refused"));
            begin(target);
            return;
        }
        if (!e.finalHead)
            return fail(QStringLiteral("The connection closed without an answer"));
        if (contentLength_ >= 0 && received_ != contentLength_)
            return fail(QStringLiteral("The connection closed before the whole answer arrived"));
        return complete();
    }
}

void HttpGet::complete()
{
    release();
    state_ = State::Complete;
    emit finished();
}

void HttpGet::fail(const QString &why)
{
    if (state_ != State::Running)
        return;
    release();
    state_ = State::Failed;
    error_ = why;
    emit finished();
}

} // namespace korval::net
