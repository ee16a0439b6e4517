// The requests to end from outside, SIGTERM and SIGINT, as the event loop gets them: one that
// comes before the loop runs is kept and delivered once it runs; a second one of a kind ends
// the process at once (should the orderly end hang); the signals' old actions come back when
// the watcher goes.
#include "platform/process/endsignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using korval::process::EndRequests;

namespace {

struct Case {
    const char *name;
    int signalNumber;
};

class EndRequestsTest : public ::testing::TestWithParam<Case> {};

TEST_P(EndRequestsTest, ARequestBeforeTheLoopIsKeptAndDeliveredInIt)
{
    const int signalNumber = GetParam().signalNumber;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(signalNumber, nullptr, &before), 0);
    {
        EndRequests requests;
        ASSERT_TRUE(requests.IsWatching()) << requests.ErrorText().toStdString();
        EXPECT_FALSE(requests.Requested());
        std::vector<int> received;
        QObject::connect(&requests, &EndRequests::Received, [&](int n) { received.push_back(n); });
        ASSERT_EQ(::raise(signalNumber), 0);
        // Kept, but not delivered outside the event loop.
        EXPECT_TRUE(requests.Requested());
        EXPECT_TRUE(received.empty());
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QObject::connect(&requests, &EndRequests::Received, qApp, [] { QCoreApplication::exit(0); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(received, std::vector<int>{signalNumber});
    }
    // The action from before is back.
    struct sigaction after {};
    ASSERT_EQ(::sigaction(signalNumber, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_P(EndRequestsTest, ASecondRequestEndsTheProcessAtOnce)
{
    const int signalNumber = GetParam().signalNumber;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EndRequests requests;
        ::raise(signalNumber);
        ::raise(signalNumber);
        ::_exit(requests.Requested() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestsTest,
                         ::testing::Values(Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(EndRequests, OnlyOneWatcherPerProcess)
{
    EndRequests first;
    ASSERT_TRUE(first.IsWatching());
    EndRequests second;
    EXPECT_FALSE(second.IsWatching());
    EXPECT_FALSE(second.ErrorText().isEmpty());
    // The first still watches.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(first.Requested());
}

} // namespace
