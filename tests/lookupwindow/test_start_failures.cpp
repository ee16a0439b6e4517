// The real start procedure (Main) on an installation laid down as the run script lays it (local
// mode on the sample data), each time with one thing the start needs taken away: the right to
// write in the program folder, a client installer that finished, a free command slot. The
// start tells it in its boxes and ends without publishing a slot.
#include "common/bespoke.h"
#include "common/files.h"
#include "common/mailslot.h"
#include "common/topbox.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/startup.h"
#include "platform/store/registry.h"
#include "tests/support/targets/temp_installation.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

const QString kAdrello = QStringLiteral("SOFTWARE\\Adrello");

class StartFailures : public ::testing::Test {
protected:
    korval::testing::TempInstallation installation;
    QString install = installation.InstallFolder();
    QList<TopBoxRequest> boxes;

    void SetUp() override
    {
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r;
            return DefaultAnswer(r);
        });
    }
    void TearDown() override
    {
        ReleaseProgramObjects(false);
        SetTopBoxHandler({});
        for (int &slot : takenSlots)
            CloseMailslot(slot);
    }

    // Main fails; the prompts of its critical boxes (a unit test has no X display, which the
    // start tells in a notice of its own before).
    QStringList FailedStart()
    {
        EXPECT_FALSE(Main(QStringLiteral("NOSPLASH")));
        QStringList prompts;
        for (const TopBoxRequest &b : boxes)
            if (b.buttons == int(vbCritical))
                prompts << b.prompt;
        EXPECT_EQ(PublishedCommandMailslot(), QString()) << "no slot is published for the launcher";
        return prompts;
    }

    std::vector<int> takenSlots;
};

TEST_F(StartFailures, NoRightToWriteInTheProgramFolderIsToldTwice)
{
    // The folder's test file cannot be replaced: a folder stands in its place (root may write
    // wherever the permissions say it may not).
    const QString test = QDir(install).filePath(QStringLiteral("test.txt"));
    ASSERT_TRUE(QDir().mkpath(test + QStringLiteral("/inside")));
    const QStringList prompts = FailedStart();
    ASSERT_EQ(prompts.size(), 2) << prompts.join(u'\n').toStdString();
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("You do not have full rights to the directory ")
                                      + QDir::cleanPath(install)
                                      + QStringLiteral(".\r\n\r\nThis program needs full rights to this directory")))
        << prompts[0].toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("When writting to file ") + JoinPath(QDir::cleanPath(install), "test.txt")))
        << prompts[0].toStdString();
    EXPECT_EQ(prompts[1], QStringLiteral("If installation has been moved, then run 'UnInstallClient.exe'.  Reboot and "
                                         "run 'ClientInstall.exe' from new location.  This should fix this error."));
}

TEST_F(StartFailures, AClientInstallerThatDoesNotFinishEndsTheStart)
{
    // The client files are not installed, and the installer that is run ends without doing so.
    ASSERT_TRUE(store::DeleteValue(store::Root::LocalMachine, kAdrello, QStringLiteral("InstVer")));
    const QString installer = QDir(install).filePath(QStringLiteral("ClientInstall.EXE"));
    ASSERT_TRUE(QFile::remove(installer));
    ASSERT_TRUE(WriteTextFile(installer, QStringLiteral("#!/bin/sh\nexit 0\n")));
    ASSERT_TRUE(QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString named = QDir(QDir::cleanPath(install)).filePath(QStringLiteral("ClientInstall.exe"));
    EXPECT_EQ(FailedStart(),
              (QStringList{QStringLiteral("Could not install required components!  You will need Administrator "
                                          "rights to install '") + named + u'\'',
                           QStringLiteral("This program will terminate until '") + named
                               + QStringLiteral("' has been run and completed for this user.")}));
}

TEST_F(StartFailures, NoFreeCommandSlotEndsTheStart)
{
    // Every command slot of this user is taken by someone else.
    for (int n = 1; n <= MaxCommandSlotNumber; ++n) {
        takenSlots.push_back(OpenMailslot(CommandSlotName(n), true));
        ASSERT_GT(takenSlots.back(), 0) << n;
    }
    const QStringList prompts = FailedStart();
    ASSERT_EQ(prompts.size(), 1) << prompts.join(u'\n').toStdString();
    EXPECT_TRUE(prompts[0].endsWith(QStringLiteral(" cound not create Server mail box!"))) << prompts[0].toStdString();
    EXPECT_TRUE(ReadTextFile(QDir(install).filePath(QStringLiteral("Error1.log"))).contains(prompts[0]));
}

} // namespace
