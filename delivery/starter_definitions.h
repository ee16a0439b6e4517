// Sample definitions for a few common applications (terminals, text editors, web forms in
// any browser, recognised by the title or by a web document with entry fields, and the forms
// of other toolkits with entry fields), shipped inside the program as the installation's first
// "Definitions.xml". The form definitions move between the boxes with Tab and join line 3 to
// line 2, so a form with one box per line and town, county and postcode gets every part. Their version is the smallest there is, so the service's own definitions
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
