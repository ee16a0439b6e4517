#include "platform/store/settings.h"

#include "platform/store/storefile.h"

namespace korval::store {

namespace {

// Settings are short texts (a socket name, a version, an answer line for a bespoke caller).
constexpr qint64 MaxSettingBytes = 1024 * 1024;

bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

QString ConfigHome() { return detail::ConfigHomeDir(); }

QString SettingPath(const QString &application, const QString &section, const QString &name)
{
    if (!IsPlainName(application) || !IsPlainName(section) || !IsPlainName(name))
        return {};
    return ConfigHome() + QLatin1Char('/') + application + QLatin1Char('/') + section
           + QLatin1Char('/') + name;
}

QString GetSetting(const QString &application, const QString &section, const QString &name,
                   const QString &defaultValue)
{
    const QString path = SettingPath(application, section, name);
    if (path.isEmpty())
        return defaultValue;
    detail::RemoveStaleTemporaryFilesOnce(ConfigHome() + QLatin1Char('/') + application);
    const std::optional<QByteArray> data = detail::ReadWholeFile(path, MaxSettingBytes);
    return data ? QString::fromUtf8(*data) : defaultValue;
}

bool SaveSetting(const QString &application, const QString &section, const QString &name,
                 const QString &value)
{
    const QString path = SettingPath(application, section, name);
    if (path.isEmpty())
        return false;
    detail::RemoveStaleTemporaryFilesOnce(ConfigHome() + QLatin1Char('/') + application);
    return detail::MakeFolders(path.left(path.lastIndexOf(QLatin1Char('/'))), 0700)
           && detail::ReplaceFile(path, value.toUtf8(), 0600);
}

bool DeleteSetting(const QString &application, const QString &section, const QString &name)
{
    const QString path = SettingPath(application, section, name);
    return !path.isEmpty() && detail::RemoveFile(path);
}

} // namespace korval::store
