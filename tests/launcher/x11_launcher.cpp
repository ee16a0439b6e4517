// The launcher right after the run script's installation step (a fresh home, the installation
// laid down in local mode on the sample data, the main program started there): a bespoke
// caller's command calls the window up and is answered through ReturnedData, with no
// installer notice first.
#include "common/bespoke.h"
#include "common/system.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/temp_installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using korval::testing::TempInstallation;

namespace {

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

TEST(LauncherAfterTheRunScript, FirstCommandCallsTheWindowUp)
{
    TempInstallation installation;
    ASSERT_TRUE(installation.IsValid());
    QString error;
    ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
    const QString install = installation.InstallFolder();
    // What the launcher reads is in place before the program has ever run.
    const QString adrello = QStringLiteral("SOFTWARE\\Adrello");
    EXPECT_EQ(korval::GetKeyValue(korval::HKEY_LOCAL_MACHINE, adrello, QStringLiteral("PATH")), install);
    EXPECT_EQ(korval::GetKeyValue(korval::HKEY_LOCAL_MACHINE, adrello, QStringLiteral("i")), QStringLiteral("Y"));
    ASSERT_TRUE(QFileInfo(QDir(install).filePath(QStringLiteral("lookup"))).isExecutable());

    ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    QProcess lookup;
    lookup.start(QDir(install).filePath(QStringLiteral("lookup")), {QStringLiteral("/play:|ZZ99|Orders|-1|,,ZZ98 7XY")});
    ASSERT_TRUE(lookup.waitForFinished(20000));
    EXPECT_EQ(lookup.exitCode(), 0) << lookup.readAllStandardError().toStdString();
    EXPECT_FALSE(QString::fromUtf8(lookup.readAllStandardError()).contains(QStringLiteral("New features")));
    ASSERT_TRUE(WaitFor([] { return korval::ReadReturnedData().startsWith(korval::RunningAnswerPrefix); }))
        << korval::ReadReturnedData().toStdString();
    bool digits = false;
    const quint64 window = korval::ReadReturnedData().mid(korval::RunningAnswerPrefix.size()).toULongLong(&digits);
    EXPECT_TRUE(digits);
    // The window named in the answer is the one in front, with the caller's name in its title.
    ASSERT_TRUE(WaitFor([] {
        return korval::x11::WindowTitle(korval::x11::ActiveWindow()).contains(QStringLiteral("'Orders'"));
    })) << korval::x11::WindowTitle(korval::x11::ActiveWindow()).toStdString();
    EXPECT_EQ(window, korval::x11::ActiveWindow());
}

} // namespace
