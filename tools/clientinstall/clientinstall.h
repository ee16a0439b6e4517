// What the client installer and the uninstaller write and remove, shared by both.
#pragma once

#include <QString>

namespace korval::clientinstall {

inline const QString AdrelloKey = QStringLiteral("SOFTWARE\\Adrello");
inline const QString InstalledVersionValue = QStringLiteral("InstVer");
inline const QString InstalledVersion = QStringLiteral("2");
inline const QString PathValue = QStringLiteral("PATH");
inline const QString LibraryFileName = QStringLiteral("libTavolyPostCodeLookup.so");

} // namespace korval::clientinstall
