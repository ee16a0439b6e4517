// The launcher right after the run script's installation step (a fresh home, the installation
// laid down in local mode on the sample data, the main program started there): a bespoke
// caller's command calls the window up and is answered through ReturnedData, with no
// installer notice first.
#include "common/bespoke.h"
#include "common/system.h"
#include "platform/x11/windows.h"
#include "tests/support/aged_files.h"
#include "tests/support/targets/orderly_end.h"
#include "tests/support/targets/target_program.h"
#include "tests/support/targets/temp_installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using korval::testing::TempInstallation;
using korval::testing::WaitFor;

namespace {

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
    korval::testing::ExpectOrderlyEnd(installation);
}

} // namespace

namespace {

// The not-active question as a user answers it on the desktop. No starts nothing; Yes starts
// the program with NOSPLASH and asks the user to try again. Either way the caller's command was
// not carried out, and the launcher's exit status says so.
TEST(LauncherOnTheDesktop, NotActiveQuestionAnsweredNoOrYesEndsWithOne)
{
    struct Case {
        const char *name;
        bool yes;
    };
    for (const Case c : {Case{"No", false}, Case{"Yes", true}}) {
        SCOPED_TRACE(c.name);
        // An installation the launcher takes as run before, whose program has gone away.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        korval::testing::PointStoresAt(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString install = dir.filePath(QStringLiteral("install"));
        ASSERT_TRUE(QDir().mkpath(install));
        const QString started = dir.filePath(QStringLiteral("started"));
        QFile stub(QDir(install).filePath(QStringLiteral("KORVAL_V020702")));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\necho \"$@\" >'" + started.toUtf8() + "'\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString adrello = QStringLiteral("SOFTWARE\\Adrello");
        QString path = install;
        QString yes = QStringLiteral("Y");
        ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, adrello, QStringLiteral("PATH"), path));
        ASSERT_TRUE(korval::SetKeyValue(korval::HKEY_LOCAL_MACHINE, adrello, QStringLiteral("i"), yes, false));
        korval::PublishCommandMailslot(korval::CommandSlotName(3));

        QProcess lookup;
        lookup.start(QStringLiteral(KORVAL_BUILD_DIR "/bin/lookup"), {QStringLiteral("call up")});
        ASSERT_TRUE(lookup.waitForStarted(10000));
        // The question is a real box on the desktop: Escape answers No, Enter its default, Yes.
        const QStringList box{QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^Adrello program$")};
        const QStringList activate = box + QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync")};
        ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"), activate));
        ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"),
                                             {QStringLiteral("key"), QLatin1String(c.yes ? "Return" : "Escape")}));
        if (c.yes) {
            // The program is started before the box that asks the user to try again.
            ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(started); }));
            ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"), activate));
            ASSERT_TRUE(korval::testing::RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        }
        ASSERT_TRUE(lookup.waitForFinished(20000));
        EXPECT_EQ(lookup.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(lookup.exitCode(), 1) << "the command was not sent";
        if (c.yes) {
            QFile args(started);
            ASSERT_TRUE(args.open(QIODevice::ReadOnly));
            EXPECT_EQ(args.readAll().trimmed(), QByteArray("NOSPLASH"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(started));
        }
    }
}

} // namespace

namespace {

TEST(StartAfterACrash, StaleTemporaryFilesOfOurOwnGo)
{
    TempInstallation installation;
    ASSERT_TRUE(installation.IsValid());
    QString error;
    ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
    const QDir install(installation.InstallFolder());
    const QString ended = QString::number(EndedProcessId());
    // Left by saves a kill cut short: beside a program-folder file and a settings value.
    const QString save = install.filePath(QStringLiteral(".Definitions.xml.") + ended + QStringLiteral(".7.tmp"));
    const QString setting = installation.FilePath(QStringLiteral("config/TavolyLookup/Installed/.tmp-") + ended
                                                  + QStringLiteral("-a1B2c3"));
    const QString other = install.filePath(QStringLiteral("notes.tmp"));  // not a name of ours
    for (const QString &path : {save, setting, other})
        PlantFile(path, 3600 * 2);
    ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(save));
    EXPECT_FALSE(QFileInfo::exists(setting));
    EXPECT_TRUE(QFileInfo::exists(other));
    korval::testing::ExpectOrderlyEnd(installation);
}

} // namespace
