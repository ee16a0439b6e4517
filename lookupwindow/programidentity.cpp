#include "lookupwindow/programidentity.h"

#include "common/files.h"
#include "common/text.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programsettings.h"

#include <QFile>

namespace korval::lookupwindow {

namespace {

QString Tagged(const QString &tag, const QString &value)
{
    return QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag +
           QStringLiteral(">\r\n");
}

QString Tag(const QString &tag, const QString &text)
{
    return GetBetweenTags(QLatin1Char('<') + tag + QLatin1Char('>'), text,
                          QStringLiteral("</") + tag + QLatin1Char('>'));
}

} // namespace

QString ProgramIdentityClass::load(const QString &CO_COUNTRY, int &CO_Domain_ID,
                                   bool E_Identity_Flag)
{
    StartOfButtonText = QStringLiteral("Paste to ");
    DoubleClick = QStringLiteral("Double click to paste address into ");
    LookupWord = QStringLiteral("Postcode");
    UseClipboard.clear();
    CO_Domain_ID = 1;
    HomePage = HomePageSetting();
    MainFormCaption = QStringLiteral("Tavoly PostCode Lookup Service for ");
    SetCountryNames();
    if (E_Identity_Flag)
        GenericProgramName = QStringLiteral("Postcode Lookup Service");
    return QStringLiteral("Tavoly PostCode Lookup Service");
}

void ProgramIdentityClass::SetCountryNames()
{
    const QString path = JoinPath(DataPath, ProgramIdentityFileName);
    // The file holds a few short lines; a larger one is damaged and read as no file.
    constexpr qint64 MaxFileBytes = 64 * 1024;
    QString read;
    if (FileExists(path) && !ReadBoundedTextFile(path, MaxFileBytes, read))
        LogError(QStringLiteral("Wording settings file damaged (too large), not read: ") + path);
    else if (FileExists(path)) {
        const QString text = read + QLatin1Char(' ');
        Country_UK = Tag(QStringLiteral("Country_UK"), text);
        Country_US = Tag(QStringLiteral("Country_US"), text);
        CAPS0 = Tag(QStringLiteral("CAP0"), text);
        CAPS1 = Tag(QStringLiteral("CAP1"), text);
        CAPS2 = Tag(QStringLiteral("CAP2"), text);
        CAPS3 = Tag(QStringLiteral("CAP3"), text);
        CAPS4 = Tag(QStringLiteral("CAP4"), text);
        UseClipboard = Tag(QStringLiteral("UseClipboard"), text);
    }
    if (Country_UK.isEmpty())
        Country_UK = QStringLiteral("United Kingdom");
    if (Country_US.isEmpty())
        Country_US = QStringLiteral("YES");
}

QString ProgramIdentityClass::FileText() const
{
    return QStringLiteral("<data>\r\n") + Tagged(QStringLiteral("Country_UK"), Country_UK) +
           Tagged(QStringLiteral("Country_US"), Country_US) + Tagged(QStringLiteral("CAP0"), CAPS0) +
           Tagged(QStringLiteral("CAP1"), CAPS1) + Tagged(QStringLiteral("CAP2"), CAPS2) +
           Tagged(QStringLiteral("CAP3"), CAPS3) + Tagged(QStringLiteral("CAP4"), CAPS4) +
           Tagged(QStringLiteral("UseClipboard"), UseClipboard) + QStringLiteral("</data>\r\n");
}

void ProgramIdentityClass::SaveCountryNames()
{
    WriteTextFile(JoinPath(DataPath, ProgramIdentityFileName), FileText());
}

void ProgramIdentityClass::SaveAllUPPERCase(bool State)
{
    const QString path = JoinPath(DataPath, AllUpperCaseFileName);
    if (State)
        WriteTextFile(path, QStringLiteral("ALL IN UPPPER CASE"));
    else
        QFile::remove(path);
}

bool ProgramIdentityClass::IsAllUPPERCase() const
{
    return FileExists(JoinPath(DataPath, AllUpperCaseFileName));
}

} // namespace korval::lookupwindow
