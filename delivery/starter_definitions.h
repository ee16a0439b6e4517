// Sample definitions for a few common applications (terminals, text editors, web forms in
// any browser, recognised by the title or by a web document whose focus is in an entry field,
// and the forms of other toolkits whose focus is in an entry field), shipped inside the program
// as the installation's first "Definitions.xml". The form definitions move between the boxes
// with Tab: forms with a box labelled "Line 3" or "Address 3" get line 3 in it, other forms get
// line 3 joined to line 2; the first button types no company, the second starts with it.
// Their version is the smallest there is, so the service's own definitions replace them at the
// first address query that names another version. Terminals never get any of them (see
// TerminalDefinition).
#pragma once

#include <QString>

namespace korval {

// The text of the shipped "Definitions.xml".
QString StarterDefinitions();

// Writes the shipped "Definitions.xml" into the data folder when the folder has none (or an
// empty one). True when it was written.
bool InstallStarterDefinitions(const QString &dataPath);

} // namespace korval
