#include "lookupwindow/programsettings.h"

#include "common/system.h"
#include "common/text.h"
#include "platform/store/registry.h"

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
    const store::Secret secret = store::ReadSecret(setting::Key, setting::LocalModePassword);
    switch (secret.state) {
    case store::Secret::Absent: return ShippedLocalModePassword;
    case store::Secret::Set: return secret.stored;
    case store::Secret::Unreadable: break;
    }
    return {};
}

SettingsPasswordVerdict CheckSettingsPassword(const QString &typed, bool localMode, const QString &accountPassword)
{
    SettingsPasswordVerdict verdict;
    const store::Secret master = store::ReadSecret(setting::Key, setting::SettingsMasterPassword);
    const store::Secret local = localMode ? store::ReadSecret(setting::Key, setting::LocalModePassword) : store::Secret{};
    for (const store::Secret *guard : {&master, &local})
        if (guard->state == store::Secret::Unreadable) {
            verdict.result = SettingsPasswordVerdict::CannotRead;
            verdict.why = guard->why;
            return verdict;
        }
    if (typed.isEmpty())
        return verdict;
    bool accepted = master.state == store::Secret::Set && store::SecretMatches(master.stored, typed);
    if (!accepted && localMode)
        accepted = local.state == store::Secret::Set ? store::SecretMatches(local.stored, typed)
                                                     : store::SecretMatches(ShippedLocalModePassword, typed);
    if (!accepted && !localMode)
        accepted = !accountPassword.isEmpty() && UpperInvariant(typed) == UpperInvariant(accountPassword);
    if (accepted)
        verdict.result = SettingsPasswordVerdict::Accepted;
    return verdict;
}

} // namespace korval::lookupwindow
