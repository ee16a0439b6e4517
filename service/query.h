// Building the request addresses of the lookup service and the forms they take in logs.
// Every request is the base URL, a path and query pairs appended in the order the request
// defines; each pair is written as its lead ("?co=", "&ps=", even "??pv=") and its value.
#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace korval::service {

// RFC 3986 percent-encoding of the UTF-8 bytes of a value: everything except letters, digits
// and "-", "_", ".", "~".
QString UrlValue(const QString &value);

class ServiceQuery {
public:
    explicit ServiceQuery(const QString &head) : url_(head) {}

    // Appends lead + the percent-encoded value.
    ServiceQuery &Add(const QString &lead, const QString &value);
    ServiceQuery &Add(const QString &lead, qint64 value);
    // Appends lead + the percent-encoded EncodeText of the value. A value the scrambler
    // refuses makes the whole query unusable (ok() false, Url() "").
    ServiceQuery &AddScrambled(const QString &lead, const QString &value);

    bool ok() const { return ok_; }
    QString Url() const { return ok_ ? url_ : QString(); }

private:
    QString url_;
    bool ok_ = true;
};

// The keys whose values never reach a log: account numbers, passwords, e-mail addresses, user
// names, and every value that a request sends scrambled (compared without case).
const QStringList &PrivateQueryKeys();

// The URL with the value of every private key left empty; the path and every other key and
// value stay as sent.
QString LoggedUrl(const QString &url);

// A whole number written in plain decimal (blanks around it allowed); false for anything else.
bool WholeNumber(const QString &text, int &value);

// The text between "<name>" and the next "</name>" of a reply (exact case, nothing removed,
// "" when the tag is missing).
QString ReplyTag(const QString &reply, const QString &name);

// True for an absolute http or https address with a host.
bool IsWebUrl(const QUrl &url);
bool IsWebAddress(const QString &address);

// One "StopWatch" log line: the seconds since StartStopwatch as its message, then `first` and
// `second` as its first two values.
void WriteStopWatchLine(const QString &first, const QString &second = QString());

// A short plain-text excerpt of a reply for a message or a log line: tags removed, white space
// run together, every URL query and each of `hidden` removed, at most `maximum` characters.
QString PlainExcerpt(const QString &reply, const QStringList &hidden, int maximum = 300);

} // namespace korval::service
