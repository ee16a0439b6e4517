// The names of the files that more than one area reads or writes: one constant per file, so
// the same file is never spelled two ways.
#pragma once

#include <QString>

namespace korval {

// The lookup service's application definitions, in the data folder.
inline const QString DefinitionsFileName = QStringLiteral("Definitions.xml");
// The user's own twenty definitions, in the data folder.
inline const QString UserDefinitionsFileName = QStringLiteral("UserDefinitions.xml");
// The account of the installation, in the data folder.
inline const QString LicenseFileName = QStringLiteral("License.xml");
// The named HTTP proxy: in the program folder (main program) or the data folder (library).
inline const QString ProxySettingsFileName = QStringLiteral("RegServerProxySettings.xml");

} // namespace korval
