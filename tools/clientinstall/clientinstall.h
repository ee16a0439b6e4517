// What the client installer and the uninstaller write and remove, shared by both.
#pragma once

#include <QString>

namespace korval::clientinstall {

inline const QString AdrelloKey = QStringLiteral("SOFTWARE\\Adrello");
inline const QString InstalledVersionValue = QStringLiteral("InstVer");
inline const QString InstalledVersion = QStringLiteral("2");
inline const QString PathValue = QStringLiteral("PATH");
// "Y" once the client installer has run: the launcher's notice does not come again.
inline const QString InstallerRunValue = QStringLiteral("i");
inline const QString LibraryFileName = QStringLiteral("libTavolyPostCodeLookup.so");

} // namespace korval::clientinstall
