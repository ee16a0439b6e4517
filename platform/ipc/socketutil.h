// Socket helpers shared by the mailslot and conversation ends (file descriptors; internal to
// platform/ipc).
#pragma once

#include <QString>

namespace korval::ipc::detail {

// Creates a non-blocking socket of `type` (SOCK_DGRAM or SOCK_STREAM) bound to `path`, mode
// 0600; a stream socket also listens. A socket file left by a program that ended without
// removing it (nobody answers on it) is removed and the name reused; a socket somebody still
// serves, or a file that is not a socket, is left alone and the call fails. -1 on failure with
// the reason in `error`.
int BindServerSocket(const QString &path, int type, QString &error);

// The text of errno.
QString ErrnoText(int error);

// Closes a descriptor, retrying nothing.
void CloseDescriptor(int fd);

} // namespace korval::ipc::detail
