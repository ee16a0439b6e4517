#include "common/scrambler.h"

#include "common/text.h"

namespace korval {

QString TransposeOddEven(const QString &text)
{
    QString odd;
    QString even;
    for (qsizetype i = 0; i < text.size(); ++i)
        (i % 2 == 0 ? odd : even) += text.at(i);
    return odd + even;
}

namespace {
// Half of a length, a half going to the even number.
qsizetype HalfToEven(double value)
{
    const double floorValue = static_cast<double>(static_cast<qsizetype>(value));
    const double fraction = value - floorValue;
    qsizetype result = static_cast<qsizetype>(floorValue);
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0))
        ++result;
    return result;
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}
} // namespace

QString UntransposeOddEven(const QString &text)
{
    const qsizetype h = HalfToEven(text.size() / 2.0);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < h; ++i) {
        if (i < text.size())
            result += text.at(i);
        if (i + h < text.size())
            result += text.at(i + h);
    }
    return result;
}

namespace {
// The value the scrambler writes for a character `k` places from the end; -1 when that value
// would not be exactly two hexadecimal digits, or the character has no Windows-1252 code.
int ScrambledValue(QChar c, qsizetype k)
{
    const int code = Cp1252Code(c);
    const int value = code + int(k % 3);
    return (code < 0 || value < 16 || value > 255) ? -1 : value;
}
} // namespace

QString CharactersNotScrambled(const QString &text)
{
    QString refused;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (ScrambledValue(text.at(i), text.size() - 1 - i) < 0 && !refused.contains(text.at(i)))
            refused += text.at(i);
    return refused;
}

QString EncodeText(const QString &text, bool *ok)
{
    QString work;
    work.reserve(text.size() * 2);
    qsizetype k = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i, ++k) {
        // Only codes that give exactly two digits can be paired again by the decoder.
        const int value = ScrambledValue(text.at(i), k);
        if (value < 0) {
            if (ok)
                *ok = false;
            return QString();
        }
        work += QString::number(value, 16).toUpper();
    }
    if (ok)
        *ok = true;
    return TransposeOddEven(work);
}

QString DecodeText(const QString &scrambled, bool *ok)
{
    const auto fail = [ok]() {
        if (ok)
            *ok = false;
        return QString();
    };
    const qsizetype length = scrambled.size();
    if (length % 2 != 0)
        return fail();
    const QString u = UntransposeOddEven(scrambled);
    qsizetype counter = HalfToEven(length / 2.0 - 1);
    QString result;
    result.reserve(length / 2);
    for (qsizetype pos = length - 2; pos >= 0; pos -= 2, --counter) {
        const int high = HexDigit(u.at(pos));
        const int low = HexDigit(u.at(pos + 1));
        if (high < 0 || low < 0)
            return fail();
        const int code = high * 16 + low - int(((counter % 3) + 3) % 3);
        if (code < 0)
            return fail();
        result += Cp1252Char(code);
    }
    if (ok)
        *ok = true;
    return result;
}

} // namespace korval
