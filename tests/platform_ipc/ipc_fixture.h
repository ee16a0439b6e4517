// A private runtime folder for each test, so that test programs running side by side never
// meet each other's sockets.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    QTemporaryDir runtime_{QStringLiteral("/tmp/ipc-XXXXXX")};
    QByteArray saved_;
};
