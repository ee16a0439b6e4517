#include "lookupwindow/programsettings.h"

#include "common/system.h"

namespace korval::lookupwindow {

namespace {

QString Setting(const QString &name, const QString &defaultValue)
{
    const QString value = GetKeyValue(HKEY_LOCAL_MACHINE, setting::Key, name).trimmed();
    return value.isEmpty() ? defaultValue : value;
}

} // namespace

QString HomePageSetting()
{
    return Setting(setting::HomePage, QStringLiteral("http://www.tavolypostcode.example"));
}

QString HelpLineNumberSetting()
{
    return Setting(setting::HelpLineNumber, QStringLiteral("01632 960000"));
}

QString SearchPageSetting()
{
    return Setting(setting::SearchPage, QStringLiteral("https://www.google.co.uk"));
}

QString LocalModePasswordSetting()
{
    return Setting(setting::LocalModePassword, QStringLiteral("LOCALDATA"));
}

} // namespace korval::lookupwindow
