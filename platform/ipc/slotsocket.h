// Mailslots on Unix datagram sockets: the byte-level ends of the command channel.
//
// A server end binds the slot's socket (see socketdir.h) and never blocks: the messages that
// wait are taken from the socket into the slot's queue whenever its state is asked. Each
// message carries its sender's credentials; a message from another user id, or one longer than
// MaxSlotMessageBytes, is dropped. A writer end connects to an existing slot only.
//
// A handle is a number of the handle table, never a file descriptor: 0 means no handle, and a
// handle is not given out twice in one run. All functions may be called from any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace korval::ipc {

// The longest message a slot carries, in bytes.
constexpr int MaxSlotMessageBytes = 16384;
// The next size a slot reports when no message waits.
constexpr qint32 SlotNoMessage = -1;

// The server end (creates the slot; fails when the name is taken or not of the mailslot form)
// or a writer end (only when a server owns the slot). 0 on failure (see SlotErrorText).
int OpenSlot(const QString &slotName, bool asServer);

// Closes the handle and sets it to 0. A server end removes its socket file.
void CloseSlot(int &handle);

// The size of the next waiting message (SlotNoMessage when none) and the number waiting.
// False, leaving both, for a writer end or an unknown handle.
bool SlotCounts(int handle, qint32 &nextSize, qint32 &messageCount);

// Whether a message sent through this writer end still waits unread in the slot: it counts
// against the writer's socket until the server end takes it from its socket. False, leaving
// `unread`, for a server end or an unknown handle.
bool SlotHoldsUnread(int handle, bool &unread);

// Takes the next waiting message off a server end; false when none waits.
bool TakeSlotMessage(int handle, QByteArray &message);

// Sends the bytes as one message through a writer end; the number of bytes sent, 0 on failure
// (also for a message longer than MaxSlotMessageBytes; an empty message is sent and gives 0).
qint64 SendSlotMessage(int handle, const QByteArray &message);

// The reason of the calling thread's last failure.
QString SlotErrorText();

} // namespace korval::ipc
