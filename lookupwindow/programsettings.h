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
} // namespace setting

// The product's home page.
QString HomePageSetting();
// The telephone number of the help line, shown when an application is not defined.
QString HelpLineNumberSetting();
// The web search engine's page that the Windows key + G hot key opens.
QString SearchPageSetting();
// The account password of a local-mode installation, which the settings password prompt accepts:
// the stored form of the machine-wide setting (a salted hash, compared with
// store::SecretMatches) or, when none is set, the shipped password.
QString LocalModePasswordSetting();

} // namespace korval::lookupwindow
