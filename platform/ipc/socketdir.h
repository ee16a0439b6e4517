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

#include <QByteArray>
#include <QString>

namespace korval::ipc {

// The folder, created when missing; "" when it cannot be made or is not safe to use.
QString SocketFolder();

// Removes XDG_RUNTIME_DIR from the environment when it is not an absolute path: such a value
// counts as none, and left in place Qt would make that folder below the working folder (a
// source tree, when the program is started from one). What a program calls first.
void DropRelativeRuntimeFolder();

// The socket file of a mailslot name; "" when the name is not of the mailslot form.
QString MailslotSocketPath(const QString &slotName);

// The socket file of a conversation; "" when a name holds other characters or is empty.
QString ConversationSocketPath(const QString &service, const QString &topic);

// An exclusive lock on a file of the socket folder, taken at once or not at all, and held
// until the object goes or the process ends in any way: the kernel releases it also when the
// process is killed, so no lock outlives its holder. A holder that lets go in order removes
// the file; one that was killed leaves it, and the next taker takes it over. Programs started by the holder do not
// inherit it. The main program's one-instance lock.
class FolderLockFile {
public:
    // `name`: the file's name in the folder (letters, digits, ".", "_" and "-").
    explicit FolderLockFile(const QString &name);
    ~FolderLockFile();
    FolderLockFile(const FolderLockFile &) = delete;
    FolderLockFile &operator=(const FolderLockFile &) = delete;

    bool Held() const { return fd_ >= 0; }
    // True when another holder has it (as opposed to a folder or file that cannot be used).
    bool HeldByAnother() const { return heldByAnother_; }
    // Why the lock was not taken.
    const QString &Why() const { return why_; }

private:
    int fd_ = -1;
    QByteArray path_;
    bool heldByAnother_ = false;
    QString why_;
};

} // namespace korval::ipc
