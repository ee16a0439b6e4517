// The private folder of the program's local sockets and the names of the sockets in it.
//
// Every local socket of the system (the command mailslots and the conversations that stand in
// for DDE) lives in one folder that only the user can enter:
//   $XDG_RUNTIME_DIR/korval          (mode 0700, owned by the user)
//   $XDG_STATE_HOME/korval/run       when XDG_RUNTIME_DIR is not set (the state folder defaults
//                                    to ~/.local/state; folders made here are 0700)
// A folder that is a symbolic link, belongs to someone else or is open to others is refused.
//
// A mailslot keeps its Windows name, "\\.\mailslot\" + path, for example
// "\\.\mailslot\wxlookup\slot1"; its socket is "mailslot." + the path's parts joined by "."
// (lower case: mailslot names compare without case). A conversation's socket is
// "dde." + service + "." + topic (lower case: DDE names compare without case). The parts may
// hold letters, digits, "_" and "-" only.
#pragma once

#include <QString>

namespace korval::ipc {

// The folder, created when missing; "" when it cannot be made or is not safe to use.
QString SocketFolder();

// The socket file of a mailslot name; "" when the name is not of the mailslot form.
QString MailslotSocketPath(const QString &slotName);

// The socket file of a conversation; "" when a name holds other characters or is empty.
QString ConversationSocketPath(const QString &service, const QString &topic);

} // namespace korval::ipc
