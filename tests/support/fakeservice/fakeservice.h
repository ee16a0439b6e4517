// A fake of the lookup service for tests and for running the program by hand: an HTTP/1.1
// server on 127.0.0.1 that answers the requests of the main program and of the address lookup
// library from fixture data, checks the account values they carry (decoding the scrambled
// ones with the program's own rule), and can be told to misbehave.
//
// Use in a test (the server runs in the test's thread; the client's waiting loop serves it):
//
//     korval::test::FakeService fake;
//     ASSERT_TRUE(fake.start());                       // a free port on 127.0.0.1
//     fake.addAccount({1234, "secret"});
//     fake.setReply("/AppQueryData.aspx", "<Confirm>Yes</Confirm>...");
//     fake.setBehaviour("/AppQueryData.aspx", korval::test::FakeBehaviour::Stall);
//     ... request fake.baseUrl() + "/AppQueryData.aspx?co=..." ...
//     fake.requests().last().target                    // "/AppQueryData.aspx?co=..." as sent
//
// How a request is answered, first that applies:
//   1. the behaviour set for its path (or for every path): Delay, Stall, Drop, CutShort,
//      Chunked, UntilClose, HttpError, Malformed, and the hostile ones: ChunkOverflow,
//      ResetMidBody, DuplicateLength, EndlessHead (a proxy's CONNECT request has its target,
//      "host:port", as its path);
//   2. a reply set with setReply for its path;
//   3. the built-in account requests: "/CreateAccount.aspx" creates an account,
//      "/GetExistingAccount.aspx" answers an account's details;
//   4. the account check of requests that carry one (co/ps, coid/ps, COID/Ps, CO, datakey):
//      a failed check answers "<Confirm>No</Confirm><ErrorMessage>INCORRECT PASSWORD ..." (or the
//      library's lower-case form for datakey requests);
//   5. the fixture file named by the path in the fixture folder (lower case, for example
//      fixtures/appquerydata.aspx, fixtures/xmlservice/searchforaddress.aspx);
//   6. 404 with a short HTML page.
// TLS mode (setTls before start): the server speaks https with the certificate and key given
// (TestCertificates makes a throwaway CA and certificates for 127.0.0.1).
// Paths compare without case. Fixture texts may hold {{base}} (this server's base URL),
// {{q:key}} (the decoded value of a query key) and {{account:FIELD}} (COID, CO_COUNTRY,
// CO_Domain_ID of the checked account).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;

class QTcpServer;
class QTcpSocket;

namespace korval::test {

struct FakeRequest {
    QByteArray method;
    QByteArray target;  // as sent: path + query, or the absolute address when sent to a proxy
    QString path;       // decoded path, as sent (case kept)
    QString query;      // raw query without its first "?"
    QByteArray host;    // the Host header
    bool viaProxy = false;  // the request line held an absolute address
    // The decoded value of a query key (first occurrence, key compared without case; a key
    // written "?pv" after a doubled "?" is found as "?pv").
    QString value(const QString &key) const;
    bool has(const QString &key) const;
};

struct FakeAccount {
    int COID = 0;
    QString Password;
    QString CO_COMPANY;
    QString CO_e_mail_address;
    QString CO_Contact_Name;
    QString CO_LINE1, CO_LINE2, CO_LINE3, CO_TOWN, CO_COUNTY, CO_POSTCODE;
    QString CO_COUNTRY = QStringLiteral("UK");
    int CO_Domain_ID = 1;
    int CO_Source_ID = 1;
    QStringList ExtraPasswords;  // also accepted (a guest account has one per request type)
};

enum class FakeBehaviour {
    Normal,
    Delay,      // answer normally after `value` milliseconds
    Stall,      // accept the request and never answer
    Drop,       // close the connection without an answer
    HttpError,  // 500 with an HTML error page
    Malformed,  // 200 with an HTML page holding none of the service's tags (a proxy's page)
    CutShort,   // the normal answer's head, announcing the whole body, then only its first
                // `value` bytes (half when 0) before the connection closes
    Chunked,    // the normal answer in chunks of `value` bytes (7 when 0), written one by one
    UntilClose, // the normal answer without a length: the body ends when the connection closes
    // Hostile servers and proxies:
    ChunkOverflow,   // chunked: a 1-byte chunk, then a chunk of size 0x7FFFFFFFFFFFFFFF whose
                     // bytes never end (up to 1 GiB is sent)
    ResetMidBody,    // the normal answer without a length; after the first `value` bytes of the
                     // body (half when 0) the connection is reset
    DuplicateLength, // the normal answer with two different Content-Length headers
    EndlessHead,     // a status line, then header lines that never end (up to 1 GiB)
    Reset,           // reset the connection without an answer
};

// A throwaway certificate authority and certificates for 127.0.0.1 made with the openssl
// program in a temporary folder: `server` signed by the authority, `selfSigned` by itself,
// `otherName` by the authority for the name other.invalid only.
struct TestCertificates {
    bool make();  // false (and `error` says why) when openssl fails
    QString folder;
    QString caFile;                      // the authority's certificate (PEM)
    QString serverCert, serverKey;       // for 127.0.0.1, signed by the authority
    QString selfSignedCert, selfSignedKey;
    QString otherNameCert;               // signed by the authority for another host name (key: serverKey)
    QString error;
private:
    std::shared_ptr<QTemporaryDir> dir_;
};

class FakeService : public QObject {
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1 (or the address setListenAddress gave); port 0 takes a free one.
    bool start(quint16 port = 0);
    // Listen on this address (::1, say) from the next start on.
    void setListenAddress(const QHostAddress &address) { listenAddress_ = address; }
    // Speak https with this certificate and key from the next start on (PEM files).
    bool setTls(const QString &certificateFile, const QString &keyFile);
    void stop();
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>" ("https://..." in TLS mode)

    // Default: the fixture folder of the source tree.
    void setFixtureFolder(const QString &folder);
    QString fixtureFolder() const { return fixtures_; }

    // `contentType` is sent as it stands ("" sends no Content-Type header).
    void setReply(const QString &path, const QByteArray &body, int status = 200,
                  const QByteArray &contentType = "text/plain; charset=utf-8");
    void clearReply(const QString &path);
    // Answers `path` with a redirect (`status`, "Location: " + `location`, {{base}} filled in).
    void setRedirect(const QString &path, const QString &location, int status = 302);
    // `path` "" applies to every path not given a behaviour of its own. `value`: the delay in
    // milliseconds for Delay, the bytes of the body sent for CutShort.
    void setBehaviour(const QString &path, FakeBehaviour behaviour, int value = 0);
    void clearBehaviours();

    void addAccount(const FakeAccount &account);
    const FakeAccount *account(int coid) const;
    QList<FakeAccount> accounts() const { return accounts_; }
    // The number the next created account gets.
    void setNextCOID(int coid) { nextCOID_ = coid; }
    void addDataKey(const QString &key) { dataKeys_ << key; }

    QList<FakeRequest> requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Processes events until `count` requests have arrived or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const korval::test::FakeRequest &request);

private:
    QHostAddress listenAddress_{QHostAddress::LocalHost};
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray location;
    };
    struct Rule {
        FakeBehaviour behaviour = FakeBehaviour::Normal;
        int value = 0;
    };
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const FakeRequest &request);
    Reply answer(const FakeRequest &request);
    Reply accountAnswer(const FakeRequest &request, bool &handled);
    const FakeAccount *check(int coid, const QString &password) const;
    QByteArray fill(const QByteArray &body, const FakeRequest &request, const FakeAccount *account) const;
    void send(QTcpSocket *socket, const Reply &reply, qsizetype bodyBytes = -1);
    // Writes `first`, then what `next` gives each time the socket has room, until 1 GiB has
    // gone or the peer has gone.
    void stream(QTcpSocket *socket, const QByteArray &first, std::function<QByteArray()> next);
    static QByteArray Head(const Reply &reply, const QByteArray &lengthLines);

    QTcpServer *server_;
    QByteArray tlsCertificate_, tlsKey_;
    QString fixtures_;
    QHash<QString, Reply> replies_;
    QHash<QString, Rule> rules_;
    QList<FakeAccount> accounts_;
    QStringList dataKeys_;
    int nextCOID_ = 5001;
    QList<FakeRequest> requests_;
};

} // namespace korval::test
