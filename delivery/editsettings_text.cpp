#include "delivery/editsettings_text.h"

#include "delivery/definitions.h"

namespace korval {

namespace {

struct FieldRow {
    const char *name;
    const char *label;
};

// Rows 0 to 7 of button 1; button 2's rows 15 down to 8 repeat them.
constexpr std::array<FieldRow, 8> FieldRows{{
    {"COMPANY", "* Company:"},
    {"LINE1", "Line 1:"},
    {"LINE2", "Line 2:"},
    {"LINE3", "* Line 3:"},
    {"TOWN", "Town:"},
    {"COUNTY", "County:"},
    {"POSTCODE", "PostCode:"},
    {"COUNTRY", "* Country:"},
}};

// The rearrangement texts in list order; digits "2" to "6".
constexpr std::array<const char *, 5> Rearrangements{{
    "If Line2 blank then line2=line1",
    "Squash Add1-3+Town+County UP",
    "Squash Add1-3+Town UP",
    "Squash Company+Add1-3+Town+County UP",
    "Squash Company+Add1-3+Town UP",
}};

// The list order of the method box.
constexpr std::array<int, 11> MethodListOrder{{20, 60, 100, 1000, 1, 2, 3, 4, 0, 5, 7}};

} // namespace

const QString DefinitionTemplate = QStringLiteral(
    "{home}{shift}{end}{del},0,LINE1,{Tab},,0,LINE2,{Tab},,0,LINE3,{Tab},,0,TOWN,{Tab},,0,COUNTY,"
    "{Tab},,0,POSTCODE,{Tab},,0,COUNTRY,{Tab},,,,,{home}+{end},0,LINE1,{Tab},,0,LINE2,{Tab},,0,"
    "LINE3,{Tab},,0,TOWN,{Tab},,0,COUNTY,{Tab},,0,POSTCODE,{Tab},,0,COUNTRY,{Tab},,,,,,");

QString ReplaceSymbols(QString &text)
{
    text.replace(u'+', QStringLiteral("{shift}"));
    text.replace(u'^', QStringLiteral("{ctrl}"));
    text.replace(u'%', QStringLiteral("{alt}"));
    return text;
}

QString ReplaceSymbols2(QString &text)
{
    text.replace(QStringLiteral("{shift}"), QStringLiteral("+"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("{ctrl}"), QStringLiteral("^"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("{alt}"), QStringLiteral("%"), Qt::CaseInsensitive);
    return text;
}

QString CleanText(const QString &value)
{
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value)
        if (c != u',' && c.unicode() >= 32)
            clean += c;
    return clean;
}

QString GetFieldName(int row)
{
    if (row < 0 || row >= FieldRowCount)
        return QString();
    return QString::fromLatin1(FieldRows[size_t(row < 8 ? row : 15 - row)].name);
}

int GetFieldNumber(const QString &name)
{
    for (size_t i = 0; i < FieldRows.size(); ++i)
        if (name == QLatin1StringView(FieldRows[i].name))
            return int(i);
    return -1;
}

int GetFieldNumber2(const QString &name)
{
    const int row = GetFieldNumber(name);
    return row < 0 ? -1 : 15 - row;
}

QString FieldRowLabel(int row)
{
    if (row < 0 || row >= FieldRowCount)
        return QString();
    return QString::fromLatin1(FieldRows[size_t(row < 8 ? row : 15 - row)].label);
}

QStringList MethodTexts()
{
    QStringList texts;
    for (int code : MethodListOrder)
        texts << MethodTextFromCode(QString::number(code));
    return texts;
}

int MethodCodeFromText(const QString &text)
{
    for (const MethodName &m : MethodNames)
        if (text == QLatin1StringView(m.text))
            return m.code;
    return MethodEachKey;
}

QString MethodTextFromCode(const QString &code)
{
    for (const MethodName &m : MethodNames)
        if (code == QString::number(m.code))
            return QString::fromLatin1(m.text);
    return QStringLiteral("Each Key");
}

QStringList RearrangementTexts()
{
    QStringList texts{QString()};
    for (const char *t : Rearrangements)
        texts << QString::fromLatin1(t);
    return texts;
}

QString RearrangementDigit(const QString &text)
{
    for (size_t i = 0; i < Rearrangements.size(); ++i)
        if (text == QLatin1StringView(Rearrangements[i]))
            return QString::number(int(i) + 2);
    return QString();
}

QString RearrangementText(const QString &digit)
{
    const int d = digit.size() == 1 ? digit.at(0).unicode() - u'0' : -1;
    return d >= 2 && d <= 6 ? QString::fromLatin1(Rearrangements[size_t(d - 2)]) : QString();
}

QStringList PlayOrderTexts()
{
    QStringList texts{NotUsedText};
    for (int i = 1; i <= 8; ++i)
        texts << QString::number(i);
    return texts;
}

QStringList BeforeKeyTexts()
{
    return {QStringLiteral("{comma}{space}"), QStringLiteral("{home}{shift}{end}"),
            QStringLiteral("{home}{shift}{end}{del}"), QStringLiteral("{shift}{home}"),
            QStringLiteral("{tab}"),
            QStringLiteral("{home}{PGUP}{PGUP}{Shift}{PGDN}{Shift}{PGDN}{del}")};
}

QStringList AfterKeyTexts()
{
    return {QStringLiteral("{enter}"), QStringLiteral("{tab}"), QStringLiteral("{down}"),
            QStringLiteral("{right}"), QStringLiteral("{comma}"), QStringLiteral("{comma}{tab}"),
            QStringLiteral("{comma}{enter}")};
}

QStringList PadTexts()
{
    return {QStringLiteral("{del}"), QStringLiteral("{home}{shift}{end}{del}")};
}

bool IsPlayOrderText(const QString &text)
{
    return PlayOrderTexts().contains(text);
}

std::array<QString, 8> RenumberPlayOrder(const std::array<QString, 8> &orders, int index)
{
    std::array<QString, 8> result = orders;
    if (index < 0 || index >= 8)
        return result;
    bool numeric = false;
    const int n = orders[size_t(index)].toInt(&numeric);
    if (!numeric)
        return result;
    std::array<int, 8> sequence{};
    int count = 0;
    bool placed = false;
    const auto place = [&] {
        if (!placed)
            sequence[size_t(count++)] = index;
        placed = true;
    };
    for (int o = 1; o <= 8; ++o) {
        const QString text = QString::number(o);
        if (o == n && n < 8)
            place();
        for (int j = 0; j < 8; ++j)
            if (j != index && orders[size_t(j)] == text)
                sequence[size_t(count++)] = j;
        if (o == n)
            place();
    }
    place();
    for (int i = 0; i < count; ++i)
        result[size_t(sequence[size_t(i)])] = QString::number(i + 1);
    return result;
}

} // namespace korval
