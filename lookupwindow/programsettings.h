// Values of the main program that are settings rather than code: registry values under
// HKEY_LOCAL_MACHINE "SOFTWARE\Adrello", each with its default when it is not set.
#pragma once

#include <QString>

namespace korval::lookupwindow {

namespace setting {
inline const QString Key = QStringLiteral("SOFTWARE\\Adrello");
inline const QString HomePage = QStringLiteral("HomePage");
inline const QString HelpLineNumber = QStringLiteral("HelpLineNumber");
inline const QString SearchPage = QStringLiteral("SearchPage");
inline const QString LocalModePassword = QStringLiteral("LocalModePassword");
inline const QString SettingsMasterPassword = QStringLiteral("SettingsMasterPassword");
} // namespace setting

// The product's home page.
QString HomePageSetting();
// The telephone number of the help line, shown when an application is not defined.
QString HelpLineNumberSetting();
// The web search engine's page that the Windows key + G hot key opens.
QString SearchPageSetting();
// The shipped local-mode password, which applies only while LocalModePassword is not set at all.
inline const QString ShippedLocalModePassword = QStringLiteral("LOCALDATA");

// The account password of a local-mode installation, which the settings password prompt accepts:
// the stored form of the machine-wide setting (a salted hash, compared with
// store::SecretMatches), the shipped password when the value does not exist, and "" (which
// opens nothing) when it exists but cannot be read.
QString LocalModePasswordSetting();

// What the settings password prompt makes of a typed password. The master password opens the
// settings in both modes; besides it, in local mode the local-mode password, in service mode
// the account's password. Either case, nothing empty. A secret that guards the settings but
// exists and cannot be read (or is damaged) opens nothing: CannotRead, with the reason.
struct SettingsPasswordVerdict {
    enum Result { Accepted, Refused, CannotRead } result = Refused;
    QString why;
};
SettingsPasswordVerdict CheckSettingsPassword(const QString &typed, bool localMode, const QString &accountPassword);

} // namespace korval::lookupwindow
