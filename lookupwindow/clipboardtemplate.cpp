#include "lookupwindow/clipboardtemplate.h"

#include "common/files.h"
#include "common/text.h"

#include <QList>
#include <QPair>

namespace korval::lookupwindow {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The first `count` non-empty values among the first three, each followed by `lineEnd`.
QString XLines(const QStringList &values, int count, const QString &lineEnd)
{
    QString result;
    int taken = 0;
    for (int i = 0; i < 3 && i < values.size() && taken != count; ++i) {
        if (values.at(i).isEmpty())
            continue;
        result += values.at(i) + lineEnd;
        ++taken;
    }
    return result;
}

} // namespace

QString DefaultClipboardTemplate()
{
    return QStringLiteral("[Company]\r\n[Line1]\r\n[Line2]\r\n[Line3]\r\n[Town]\r\n[County]\r\n[Postcode]");
}

QString ReadClipboardTemplate(const QString &folder)
{
    const QString path = JoinPath(folder, ClipboardTemplateFileName);
    if (!FileExists(path))
        return DefaultClipboardTemplate();
    // A template is a few lines; a file far larger is damaged and gives the built-in one.
    constexpr qint64 MaxTemplateFileBytes = 64 * 1024;
    QString read;
    if (!ReadBoundedTextFile(path, MaxTemplateFileBytes, read)) {
        LogError(QStringLiteral("Clipboard template damaged (too large), not read: ") + path);
        return DefaultClipboardTemplate();
    }
    QString text = QLatin1Char(' ') + read;
    return GetBetweenTags(QStringLiteral("<clipformat>"), text, QStringLiteral("</clipformat>"));
}

QString GetXlines(const QString &t, int Lines)
{
    QString work = t + QLatin1Char('|');
    QStringList values;
    for (int i = 0; i < 3; ++i)
        values << GetField(work, true, QStringLiteral("|"));
    return XLines(values, Lines, QStringLiteral("<BR>"));
}

QString ExpandClipboardTemplate(const QString &clipTemplate, const AddressRecord &address)
{
    const QStringList plain = {address.Company, address.Line1, address.Line2, address.Line3,
                               address.Town,    address.County, address.Postcode, address.Country};
    QStringList upper;
    for (const QString &value : plain)
        upper << UpperInvariant(value);
    const QStringList withCompany = plain.mid(0, 4);
    const QStringList upperWithCompany = upper.mid(0, 4);
    const QStringList lines = plain.mid(1, 3);
    const QStringList upperLines = upper.mid(1, 3);

    const QStringList names = {QStringLiteral("COMPANY"), QStringLiteral("LINE1"),
                               QStringLiteral("LINE2"),   QStringLiteral("LINE3"),
                               QStringLiteral("TOWN"),    QStringLiteral("COUNTY"),
                               QStringLiteral("POSTCODE"), QStringLiteral("COUNTRY")};
    QList<QPair<QString, QString>> placeholders;
    for (int i = 0; i < names.size(); ++i) {
        placeholders.append({QLatin1Char('[') + names.at(i) + QLatin1Char(']'), plain.at(i)});
        placeholders.append({QStringLiteral("[UPPER") + names.at(i) + QLatin1Char(']'), upper.at(i)});
    }
    placeholders.append({QStringLiteral("[NL2LINESWITHCOMPANY]"), XLines(withCompany, 2, kLineBreak)});
    placeholders.append({QStringLiteral("[NL3LINESWITHCOMPANY]"), XLines(withCompany, 3, kLineBreak)});
    placeholders.append({QStringLiteral("[UPPERNL2LINESWITHCOMPANY]"), XLines(upperWithCompany, 2, kLineBreak)});
    placeholders.append({QStringLiteral("[UPPERNL3LINESWITHCOMPANY]"), XLines(upperWithCompany, 3, kLineBreak)});
    placeholders.append({QStringLiteral("[NL2LINES]"), XLines(lines, 2, kLineBreak)});
    placeholders.append({QStringLiteral("[NL3LINES]"), XLines(lines, 3, kLineBreak)});
    placeholders.append({QStringLiteral("[UPPERNL2LINES]"), XLines(upperLines, 2, kLineBreak)});
    placeholders.append({QStringLiteral("[UPPERNL3LINES]"), XLines(upperLines, 3, kLineBreak)});
    placeholders.append({QStringLiteral("<BR>"), kLineBreak});

    // No placeholder is a prefix of another (each ends in its own closing bracket), so at most
    // one matches at any position.
    const QString source = UpperInvariant(clipTemplate);
    QString out;
    out.reserve(source.size());
    qsizetype at = 0;
    while (at < source.size()) {
        bool replaced = false;
        const QChar c = source.at(at);
        if (c == u'[' || c == u'<') {
            for (const auto &[placeholder, value] : placeholders) {
                if (QStringView(source).mid(at).startsWith(placeholder)) {
                    out += value;
                    at += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += source.at(at++);
    }
    return out;
}

} // namespace korval::lookupwindow
