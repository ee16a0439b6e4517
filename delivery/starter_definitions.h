// Sample definitions for a few common applications (terminals, text editors, web forms in
// Firefox and Chromium), shipped inside the program as the installation's first
// "Definitions.xml". Their version is the smallest there is, so the service's own definitions
// replace them at the first address query that names another version.
#pragma once

#include <QString>

namespace korval {

// The text of the shipped "Definitions.xml".
QString StarterDefinitions();

// Writes the shipped "Definitions.xml" into the data folder when the folder has none (or an
// empty one). True when it was written.
bool InstallStarterDefinitions(const QString &dataPath);

} // namespace korval
