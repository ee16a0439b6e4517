// Tests that can only run as root: those that act as another user (files, sockets and stores
// of another user id). Run by an ordinary user such a test is skipped with its reason; in a CI
// run (the environment variable CI is "true") it fails with that reason instead, so that a CI
// run that checked none of the other-user cases cannot pass.
//
//   KORVAL_REQUIRE_ROOT_OR_SKIP("needs root to send as another user");
//
// Use it in a test body or SetUp (it returns from the function it is used in).
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace korval::testing {

// True in a CI run: the environment variable CI is "true".
inline bool InCiRun()
{
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

} // namespace korval::testing

#define KORVAL_REQUIRE_ROOT_OR_SKIP(reason)                                                                  \
    do {                                                                                                     \
        if (::geteuid() != 0) {                                                                              \
            if (::korval::testing::InCiRun())                                                                \
                GTEST_FAIL() << (reason) << " (a CI run, CI=true, runs every test: run it as root)";         \
            else                                                                                             \
                GTEST_SKIP() << (reason);                                                                    \
        }                                                                                                    \
    } while (false)
