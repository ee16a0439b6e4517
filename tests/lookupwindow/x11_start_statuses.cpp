// The exit status of the real main program's start, on an installation laid down as the run
// script lays it: every start that does not go on to run exits 1, having said why; the one
// early end with status 0 is a second start while the user's program already runs.
#include "common/bespoke.h"
#include "tests/support/targets/laid_installation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace korval::testing;

namespace {

class StartStatuses : public LaidInstallationTest {
protected:

    struct Run {
        bool finished = false;
        int code = -1;
        QString errors;
    };
    // One start of the installation's program, to its end.
    Run Start(const QProcessEnvironment &environment)
    {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QDir(install).filePath(QStringLiteral("KORVAL_V020702")), {QStringLiteral("NOSPLASH")});
        Run run;
        run.finished = program.waitForFinished(60000);
        if (!run.finished) {
            program.kill();
            program.waitForFinished(5000);
        }
        run.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.errors = QString::fromLocal8Bit(program.readAllStandardError());
        return run;
    }
};

TEST_F(StartStatuses, EveryStartThatDoesNotRunExitsOneASecondStartExitsZero)
{
    const QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    // Where nobody could answer a box, its text goes to standard error and the start goes on
    // as after an OK: the offscreen platform stands for that here.
    QProcessEnvironment unseen = desktop;
    unseen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcessEnvironment noDisplay = desktop;
    noDisplay.remove(QStringLiteral("DISPLAY"));
    noDisplay.remove(QStringLiteral("QT_QPA_PLATFORM"));

    const QString definitions = QDir(install).filePath(QStringLiteral("Definitions.xml"));
    const QString socketFolder = installation.FilePath(QStringLiteral("runtime/korval"));
    const struct {
        const char *what;
        QProcessEnvironment environment;
        std::function<void()> arrange, restore;
        const char *told;  // on standard error
    } cases[] = {
        {"no display", noDisplay, [] {}, [] {}, "DISPLAY is not set"},
        {"the instance lock cannot be taken (a socket folder open to others)", unseen,
         [&] {
             QDir().mkpath(socketFolder);
             ::chmod(QFile::encodeName(socketFolder).constData(), 0755);
         },
         [&] { ::chmod(QFile::encodeName(socketFolder).constData(), 0700); },
         "cannot tell whether it is already running for this user"},
        {"a missing file", unseen, [&] { QFile::rename(definitions, definitions + QStringLiteral(".away")); },
         [&] { QFile::rename(definitions + QStringLiteral(".away"), definitions); }, "Definitions.xml is missing!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const Run run = Start(c.environment);
        c.restore();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.told))) << run.errors.toStdString();
        EXPECT_EQ(korval::PublishedCommandMailslot(), QString()) << "a start that ends publishes no slot";
    }

    // With everything in place the program runs; a second start ends at once, silently, 0.
    QString error;
    ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    const Run second = Start(desktop);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.code, 0) << second.errors.toStdString();
    EXPECT_EQ(installation.Program().state(), QProcess::Running);
}

} // namespace
