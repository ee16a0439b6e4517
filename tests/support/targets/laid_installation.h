// A test of the real main program on an installation laid down afresh for it (local mode on
// the sample data, with stores of its own). SetUp lays it or fails the test; a fixture that
// does more in its own SetUp calls this one first and stops on a fatal failure.
#pragma once

#include "tests/support/targets/temp_installation.h"

#include <gtest/gtest.h>

namespace korval::testing {

class LaidInstallationTest : public ::testing::Test {
protected:
    TempInstallation installation;
    QString install = installation.InstallFolder();

    void SetUp() override
    {
        ASSERT_TRUE(installation.IsValid());
        QString error;
        ASSERT_TRUE(installation.Lay(&error)) << error.toStdString();
    }
};

} // namespace korval::testing
