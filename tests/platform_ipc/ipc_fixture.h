// A private runtime folder for each test, so that test programs running side by side never
// meet each other's sockets; and the socket address of a socket file.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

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

// The address of the socket file at `path` (shorter than sun_path), as any local program
// would connect to it.
inline sockaddr_un Address(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}
