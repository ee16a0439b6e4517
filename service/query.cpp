#include "service/query.h"

#include "common/files.h"
#include "common/scrambler.h"
#include "common/system.h"
#include "common/text.h"

#include <QRegularExpression>
#include <QUrl>

namespace korval::service {

QString UrlValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

ServiceQuery &ServiceQuery::Add(const QString &lead, const QString &value)
{
    url_ += lead + UrlValue(value);
    return *this;
}

ServiceQuery &ServiceQuery::Add(const QString &lead, qint64 value)
{
    url_ += lead + QString::number(value);
    return *this;
}

ServiceQuery &ServiceQuery::AddScrambled(const QString &lead, const QString &value)
{
    bool encoded = false;
    const QString scrambled = EncodeText(value, &encoded);
    if (!encoded)
        ok_ = false;
    url_ += lead + UrlValue(scrambled);
    return *this;
}

const QStringList &PrivateQueryKeys()
{
    // Account number, password, user and e-mail keys of every request; the details of an
    // account creation; the scrambled texts of a definition upload.
    static const QStringList keys = {
        QStringLiteral("co"), QStringLiteral("coid"), QStringLiteral("ps"), QStringLiteral("nw"),
        QStringLiteral("us"), QStringLiteral("username"), QStringLiteral("p"),
        QStringLiteral("em"), QStringLiteral("ct"), QStringLiteral("cp"), QStringLiteral("l1"),
        QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("t"), QStringLiteral("zp"),
        QStringLiteral("la"), QStringLiteral("d"), QStringLiteral("w"), QStringLiteral("ti"),
        QStringLiteral("wt"), QStringLiteral("de"),
        QStringLiteral("datakey"),
    };
    return keys;
}

QString LoggedUrl(const QString &url)
{
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return url;
    QString logged = url.left(q + 1);
    const QStringList pairs = url.mid(q + 1).split(u'&');
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString &pair = pairs.at(i);
        if (i > 0)
            logged += u'&';
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0) {
            logged += pair;
            continue;
        }
        QString key = pair.left(eq);
        while (key.startsWith(u'?'))
            key.remove(0, 1);
        if (PrivateQueryKeys().contains(key, Qt::CaseInsensitive))
            logged += pair.left(eq + 1);
        else
            logged += pair;
    }
    return logged;
}

bool WholeNumber(const QString &text, int &value)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*-?\\d{1,10}\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        value = n;
    return ok;
}

QString ReplyTag(const QString &reply, const QString &name)
{
    return GetBetweenTags(u'<' + name + u'>', reply, QStringLiteral("</") + name + u'>');
}

bool IsWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool IsWebAddress(const QString &address)
{
    return IsWebPageAddress(address);
}

void WriteStopWatchLine(const QString &first, const QString &second)
{
    QVariantList values(10, QString());
    values[0] = first;
    values[1] = second;
    WriteLog(QStringLiteral("StopWatch"), NumberText(StopwatchSeconds()), values);
}

QString PlainExcerpt(const QString &reply, const QStringList &hidden, int maximum)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression queries(QStringLiteral("\\?\\S*"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = reply;
    text.replace(tags, QStringLiteral(" "));
    text.replace(queries, QStringLiteral("?"));
    for (const QString &value : hidden)
        if (value.size() >= 3)
            text.replace(value, QStringLiteral("..."), Qt::CaseInsensitive);
    text.replace(blanks, QStringLiteral(" "));
    text = text.trimmed();
    if (text.size() > maximum)
        text = text.left(maximum) + QStringLiteral("...");
    return text;
}

} // namespace korval::service
