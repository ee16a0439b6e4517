// An installation of the main program laid down in a temporary folder as the run script lays
// it (tools/clientinstall/lay-installation.sh: local mode on the sample data), with the home,
// settings, state, runtime and registry folders of its own; and the real program started
// there. The program is ended when the object goes.
//
// The main program is stopped as the session stops it at logout, with SIGTERM: it then ends
// in order with status 0, and a sanitizer build looks for leaks at that end (the test main
// fails a test on the report of a program it started).
#pragma once

#include "tests/support/targets/target_program.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace korval::testing {

// Points the settings, state, runtime and both registry folders at subfolders of `folder`
// (config, state, runtime, machine, user) through the environment.
void PointStoresAt(const QString &folder);

// Asks a main program to end with SIGTERM and waits at most timeoutMs for it; one still
// running then is killed, so that no test waits for it longer. "" when it ended by itself
// with status 0 or was not running, else what happened instead.
QString EndProgram(QProcess &program, int timeoutMs = 30000);

class TempInstallation {
public:
    // Makes the folders and points HOME and the stores at them.
    TempInstallation();
    ~TempInstallation();
    TempInstallation(const TempInstallation &) = delete;
    TempInstallation &operator=(const TempInstallation &) = delete;

    bool IsValid() const { return dir_.isValid(); }
    QString FilePath(const QString &name) const { return dir_.filePath(name); }
    // The folder the installation is laid down in.
    QString InstallFolder() const { return dir_.filePath(QStringLiteral("install")); }
    QProcess &Program() { return program_; }

    // Lays down the installation; false with the reason (the script's error output) in `error`.
    bool Lay(QString *error = nullptr);
    // Starts the main program of the installation and waits until it has published its
    // command slot; false with the reason in `error`. With `forwardOutput` the program's
    // output goes to this process's own.
    bool StartProgram(bool forwardOutput = false, QString *error = nullptr);
    // Ends the started program (EndProgram); "" when it ended in order. A program still
    // running when the object goes is ended the same way.
    QString StopProgram() { return EndProgram(program_); }

private:
    QTemporaryDir dir_;
    QProcess program_;
};

} // namespace korval::testing
