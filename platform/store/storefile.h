// File primitives the two stores share: whole-file reads with a size bound, atomic
// replacement through a temporary file and a rename, and folder creation with a mode.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korval::store::detail {

// The whole content of a regular file of at most `maxBytes`; nothing when the file is missing,
// unreadable, not a regular file or larger.
std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 maxBytes);

// Writes all of `data` to the open file, going on after interrupted writes; false on a failure.
bool WriteAll(int fd, const QByteArray &data);

// Creates the folder and its missing parents with `mode` (parents that exist keep theirs).
bool MakeFolders(const QString &folder, unsigned mode);

// Writes `data` to a temporary file beside `path` with `mode`, flushes it to disk and renames it
// over `path`, so readers see the old or the new content and never half of it.
bool ReplaceFile(const QString &path, const QByteArray &data, unsigned mode);

// Removes the file; true when it is gone (also when it never existed).
bool RemoveFile(const QString &path);

// The value of an environment variable, or "" when it is unset or empty.
QString EnvPath(const char *name);

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder + "/.config".
QString ConfigHomeDir();

} // namespace korval::store::detail
