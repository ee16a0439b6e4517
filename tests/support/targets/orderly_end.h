// The end of a test that started the real main program: the program is stopped as the session
// stops it at logout (SIGTERM), and the test fails unless it ends by itself with status 0. In a
// sanitizer build its leak report at that end fails the test as well (the test main reads it).
#pragma once

#include "tests/support/targets/temp_installation.h"

#include <gtest/gtest.h>

namespace korval::testing {

inline void ExpectOrderlyEnd(QProcess &program)
{
    const QString why = EndProgram(program);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

inline void ExpectOrderlyEnd(TempInstallation &installation)
{
    ExpectOrderlyEnd(installation.Program());
}

} // namespace korval::testing
