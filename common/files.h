// Whole-file routines, the presence rule, the logs with their five-generation rotation, the
// stopwatch, a blocking wait and the version text of the running program.
#pragma once

#include <QString>
#include <QVariant>

namespace korval {

// The process-wide texts: the folder of the logs (in the main program also of its files), the
// default message-box title and log title column, and the step in progress. In the address
// lookup library each calling thread has its own set (see SetPerThreadTexts).
struct ProcessTexts {
    QString ProgramFolder;
    QString ProgramTitle;
    QString TraceStep;
};
ProcessTexts &Texts();
QString &ProgramFolder();
QString &ProgramTitle();
QString &TraceStep();

// How this deliverable's file and log routines behave. The library makes 300 file attempts
// 20 ms apart, writes the weekday after the date and keeps its texts per calling thread.
struct FileFlavour {
    int attempts = 30;
    int pauseMs = 0;           // 0: a brief busy pause of a few milliseconds
    bool weekdayInDate = false;
    bool perThreadTexts = false;
};
void SetFileFlavour(const FileFlavour &flavour);
const FileFlavour &CurrentFileFlavour();

// The error being handled: what LogError writes in its "Error:" form. Event handlers that catch
// a failure set it before they log, and LogError leaves it as it was.
struct ErrorState {
    int number = 0;
    QString description;
};
ErrorState &CurrentError();
void SetCurrentError(int number, const QString &description);
void ClearCurrentError();

// A folder and a file name joined with "/" (a trailing "/" of the folder is not doubled).
QString JoinPath(const QString &folder, const QString &name);

// True when the path is a regular file that can be opened for reading and holds one byte or
// more. A folder is never present.
bool FileExists(const QString &path);
// Size in bytes of a readable regular file; -1 when it cannot be opened.
qint64 GetFileSizeByName(const QString &path);

// Writes the text (UTF-8, no line end added) through a temporary file in the same folder that
// is renamed over the target, so a crash never leaves half a file. `mode` < 0 keeps the mode
// of an existing file (new files 0644 less the umask). Retries as the flavour says.
bool WriteTextFile(const QString &path, const QString &text, int mode = -1);

// Removes the temporary files that WriteTextFile calls cut short (by a crash or a kill) left in
// `folder`: only names of WriteTextFile's own form, only our own regular files, only stale ones
// (older than an hour, or older than a few seconds with their writer process gone). Returns
// the number removed.
int RemoveStaleTempFiles(const QString &folder);

// Each line of the file followed by `separator`; every "|" replaced by `barReplacement` when
// that is not empty. "" after the attempts fail.
QString ReadTextFile(const QString &path, const QString &barReplacement = QString(),
                     const QString &separator = QStringLiteral("\r\n"));

// A small file of the system's own read whole as ReadTextFile does, its lines joined with
// `separator`. False, and `text` empty, when the file is larger than maxBytes (a file that
// size is damaged, and is not read at all) or cannot be opened.
bool ReadBoundedTextFile(const QString &path, qint64 maxBytes, QString &text,
                         const QString &separator = QString());

// The proxy value of the proxy file ("RegServerProxySettings.xml") in `folder`: the text
// between "<Proxy_Port_80>" and "</Proxy_Port_80>" of the whole file (lines joined, one blank
// before and after), unchanged. "" when the file is not present, holds no value, or is larger
// than a proxy file can be (logged).
QString ReadProxySetting(const QString &folder);

// The folder the logs go to: ProgramFolder, or the per-user state folder when it is empty.
QString LogFolder();

// One line to "Error1.log": date and time, title (20 characters), computer, user, trace step,
// then "Message:" and the message, or "Error:", the current error's number and description,
// followed by the six values.
void LogError(const QString &message, const QVariant &a = {}, const QVariant &b = {},
              const QVariant &c = {}, const QVariant &d = {}, const QVariant &e = {},
              const QVariant &f = {});

// One line to logName + "1.log": date and time, title, computer, user, message, ten values.
void WriteLog(const QString &logName, const QString &message, const QVariantList &values = {});
void LogActivity(const QString &message, const QVariantList &values = {});

// One line to name + ".log" (never rotated): the text and six values.
void WriteDataLine(const QString &name, const QString &text, const QVariantList &values = {});

// Keeps five generations base + "1.log" (newest) to base + "5.log" once generation 1 is larger
// than `maximum` bytes. The generations are shifted under a lock of the folder, so two
// processes that log into one folder never lose each other's files.
void RotateLogs(const QString &folder, const QString &base, qint64 maximum);

// One stopwatch per process.
void StartStopwatch();
double StopwatchSeconds();

// Sleeps the calling thread; no events are processed meanwhile.
void Wait(double seconds);

// Major version, ".", minor and revision as two digits each: 2.7.2 gives "2.0702".
QString GetVersionText();
// The same rule for any version.
QString VersionText(int major, int minor, int revision);

// The log line texts, for the routines above and their tests.
QString LogDateTime();
QString ErrorLogLine(const QString &message, const QVariantList &values);
QString LogLine(const QString &message, const QVariantList &values);
QString DataLogLine(const QString &text, const QVariantList &values);

} // namespace korval
