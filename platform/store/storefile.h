// File primitives the two stores share: whole-file reads with a size bound, atomic
// replacement through a temporary file and a rename, and folder creation with a mode.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QRegularExpression;

namespace korval::store::detail {

// The whole content of a regular file of at most `maxBytes`; nothing when the file is missing,
// unreadable, not a regular file or larger. The open never waits (a FIFO or device in the
// place of a value is passed over at once) and anything but a regular file is told through the
// notice handler. When `why` is given it tells, for a file that exists but gave nothing, what
// kept it from being read (it stays empty for a file that is simply not there).
std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 maxBytes, QString *why = nullptr);

// Where the stores tell what they pass over (one line of text); Qt's warning output unless a
// program names its own log.
using NoticeHandler = std::function<void(const QString &)>;
void SetNoticeHandler(NoticeHandler handler);
void Notice(const QString &text);

// A temporary file of an interrupted replacement is stale when it is older than an hour, or
// when the process that wrote it (`writerPid`, 0 when the name does not tell) has ended and it
// is older than a few seconds. Our own process's recent files are never stale.
bool IsStaleTemporaryFile(const QString &path, qint64 writerPid);

// Removes the stale temporary files in `folder` (and its subfolders, never through a symbolic
// link) whose names match `ours`; the first capture of `ours`, when it matches digits, is the
// writer's process id. Files of other names, other owners or other kinds are left alone.
// Returns the number removed.
int RemoveStaleTemporaryFiles(const QString &folder, const QRegularExpression &ours, bool subfolders);

// The same once per process for each folder: what the stores call before they use one.
void RemoveStaleTemporaryFilesOnce(const QString &folder);

// Writes all of `data` to the open file, going on after interrupted writes; false on a failure.
bool WriteAll(int fd, const QByteArray &data);

// Creates the folder and its missing parents with `mode` (parents that exist keep theirs).
bool MakeFolders(const QString &folder, unsigned mode);

// Writes `data` to a temporary file beside `path` with `mode`, flushes it to disk and renames it
// over `path`, so readers see the old or the new content and never half of it.
bool ReplaceFile(const QString &path, const QByteArray &data, unsigned mode);

// Replaces the regular file at `path` as ReplaceFile does, keeping the owner, group and mode it
// was laid with; false, with the file as it was, when it is missing or they cannot be kept.
bool ReplaceFileAsLaid(const QString &path, const QByteArray &data);

// Removes the file; true when it is gone (also when it never existed).
bool RemoveFile(const QString &path);

// The value of an environment variable, or "" when it is unset or empty.
QString EnvPath(const char *name);

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder + "/.config".
QString ConfigHomeDir();

} // namespace korval::store::detail
