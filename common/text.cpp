#include "common/text.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace korval {

QString GetBetweenTags(const QString &startTag, QString &text, const QString &endTag,
                       bool remove, const QString &defaultValue)
{
    if (text.isEmpty())
        return QString();
    const qsizetype start = text.indexOf(startTag);  // an empty tag is found at 0
    QString value;
    if (start >= 0) {
        const qsizetype restStart = start + startTag.size();
        const qsizetype end = text.indexOf(endTag, restStart);
        if (end >= 0) {
            value = text.mid(restStart, end - restStart);
            if (remove)
                text.remove(0, end + endTag.size());
        } else {
            value = text.mid(restStart);
            if (remove)
                text.clear();
        }
    }
    if (value.isEmpty() && !defaultValue.isEmpty())
        value = defaultValue;
    return value;
}

QString GetBetweenTags(const QString &startTag, const QString &text, const QString &endTag)
{
    QString copy = text;
    return GetBetweenTags(startTag, copy, endTag, false);
}

QString GetField(QString &text, bool remove, const QString &delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0 || delimiter.isEmpty())
        return QString();
    QString field = text.left(at);
    if (remove)
        text.remove(0, at + 1);
    return field;
}

QString PadRight(const QString &text, int width, const QString &pad)
{
    if (width <= 0)
        return QString();
    QString result = text.left(width);
    const qsizetype missing = width - result.size();
    for (qsizetype i = 0; i < missing; ++i)
        result += pad;
    return result;
}

bool IsControlCharacter(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
}

QString BlankControlChars(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean)
        if (IsControlCharacter(c.unicode()))
            c = u' ';
    return clean;
}

bool HasControlChars(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return IsControlCharacter(c.unicode()); });
}

QString RemoveControlChars(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!IsControlCharacter(c.unicode()))
            result += c;
    return result;
}

QString TrimTrailingBlanks(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    return text.left(n);
}

QString MakeOneLine(QString &text)
{
    QString s = TrimTrailingBlanks(text);
    for (QChar &c : s) {
        if (c.unicode() < 32)
            c = c.unicode() == 13 ? QChar(u',') : QChar(u' ');
    }
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s.at(first) == u' ')
        ++first;
    while (last > first && s.at(last - 1) == u' ')
        --last;
    s = s.mid(first, last - first);
    if (s.endsWith(u','))
        s.chop(1);
    text = s;
    return s;
}

QString OneLine(const QString &text)
{
    QString copy = text;
    return MakeOneLine(copy);
}

QString NumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // Plain decimal digits (100000 stays "100000", never "1e+05"); only magnitudes far beyond
    // any count, version, reading or grid reference of the system take an exponent.
    const double magnitude = std::fabs(value);
    const char format = magnitude >= 1e-15 && magnitude < 1e15 ? 'f' : 'g';
    return QString::number(value, format, QLocale::FloatingPointShortest);
}

QString GetNumberFromText(const QString &text, int &startPos, int &endPos, bool keepScanning)
{
    QString number;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool numeric = (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
        if (numeric) {
            if (c != u',')
                number += c;
            if (startPos == 0)
                startPos = int(i + 1);
        } else if (number.isEmpty() && c == u'-') {
            number += c;
        } else if (startPos >= 1 && !keepScanning) {
            endPos = int(i + 1);
            break;
        }
    }
    // Everything from a second "." on is ignored; an empty text or a lone "-" is 0.
    const qsizetype firstDot = number.indexOf(u'.');
    if (firstDot >= 0) {
        const qsizetype secondDot = number.indexOf(u'.', firstDot + 1);
        if (secondDot >= 0)
            number.truncate(secondDot);
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok) {
        // "5." and "-.5" style texts: read what can be read.
        const double lenient = number.toDouble(&ok);
        return ok ? NumberText(lenient) : QStringLiteral("0");
    }
    return NumberText(value);
}

double LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digit = [&](qsizetype at) {
        return at < n && text.at(at) >= u'0' && text.at(at) <= u'9';
    };
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\r' || text.at(i) == u'\n'))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    std::string number;  // from_chars takes no sign
    qsizetype wholeDigits = 0;  // significant digits before the point
    bool any = false;
    for (; digit(i); ++i) {
        if (wholeDigits > 0 || text.at(i) != u'0')
            ++wholeDigits;
        number += char(text.at(i).unicode());
        any = true;
    }
    if (i < n && text.at(i) == u'.') {
        number += '.';
        for (++i; digit(i); ++i) {
            number += char(text.at(i).unicode());
            any = true;
        }
    }
    if (!any)
        return 0.0;
    // An exponent counts only with digits after the "E" and its sign.
    long exponent = 0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        const bool negativeExponent = j < n && text.at(j) == u'-';
        if (j < n && (text.at(j) == u'-' || text.at(j) == u'+'))
            ++j;
        if (digit(j)) {
            for (; digit(j); ++j)
                exponent = std::min(exponent * 10 + (text.at(j).unicode() - u'0'), 1000000L);
            if (negativeExponent)
                exponent = -exponent;
            number += 'e' + std::to_string(exponent);
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const bool nonZero = number.find_first_of("123456789") != std::string::npos;
        value = nonZero && wholeDigits + exponent > 0 ? DBL_MAX : 0.0;
    } else if (error != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

QString UpperInvariant(const QString &text)
{
    // QString::toUpper follows the Unicode default case mapping and never the user's locale.
    return text.toUpper();
}

namespace {
// Windows-1252 codes 0x80 to 0x9F; 0 marks the five codes that have no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

int Cp1252Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

QChar Cp1252Char(int code)
{
    if (code < 0 || code > 255)
        return QChar(0xFFFD);
    if (code >= 0x80 && code < 0xA0) {
        const char16_t u = kCp1252High[code - 0x80];
        return QChar(u ? u : char16_t(0xFFFD));
    }
    return QChar(char16_t(code));
}

QString DecodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text += Cp1252Char(static_cast<unsigned char>(c));
    return text;
}

QString DecodeUtf8OrCp1252(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeCp1252(bytes) : text;
}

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

QString DesktopLineEnds(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

} // namespace korval
