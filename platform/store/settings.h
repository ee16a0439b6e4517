// The per-user settings store of an application (the system uses "TavolyLookup"): one file per
// section and value under $XDG_CONFIG_HOME/<application>/<section>/<value>, holding exactly
// the value (UTF-8, no line end), replaced atomically, mode 0600. A bespoke caller reads
// $XDG_CONFIG_HOME/TavolyLookup/ReturnedData/ReturnedData with no parsing.
#pragma once

#include <QString>

namespace korval::store {

// The value, or `defaultValue` when the application, section or value is missing. Names that
// are not plain file names (empty, ".", "..", holding "/" or NUL) are never looked up.
QString GetSetting(const QString &application, const QString &section, const QString &name,
                   const QString &defaultValue = QString());

// Writes the value, creating the folders (0700) as needed. False when it could not be stored.
bool SaveSetting(const QString &application, const QString &section, const QString &name,
                 const QString &value);

// Removes a value; true when it is gone.
bool DeleteSetting(const QString &application, const QString &section, const QString &name);

// The file that holds a value ("" for names that are not plain file names).
QString SettingPath(const QString &application, const QString &section, const QString &name);

// $XDG_CONFIG_HOME, or ~/.config.
QString ConfigHome();

} // namespace korval::store
