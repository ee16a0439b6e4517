// The command mailslot: the one-way message channel from the launcher (and any bespoke caller)
// to the running main program. The main program owns the server end and reads it; a writer
// opens the client end and writes one message per request.
//
// A message carries one byte per character, the character's Windows-1252 code, with no length
// field, no terminator and no reply. The slots themselves are Unix datagram sockets in the
// user's private socket folder (platform/ipc/slotsocket.h); a slot keeps its Windows name,
// "\\.\mailslot\" + path.
#pragma once

#include <QString>

namespace korval {

// The next size GetMailslotCounts reports when no message waits.
constexpr qint32 MAILSLOT_NO_MESSAGE = -1;

// AsServer true: creates the slot (a read never waits). AsServer false: opens an existing slot
// for writing. A handle is never a file descriptor; 0 on failure.
int OpenMailslot(const QString &name, bool asServer);

// Closes the handle (unless it is -1) and sets it to 0; a handle of 0 is harmless.
void CloseMailslot(int &handle);

// Takes at most one message. Nothing waiting: 0, the text unchanged. A message that is empty
// or whose first byte is 0: the text becomes "" (the message is consumed). Otherwise every
// byte is appended to the text as its Windows-1252 character. Returns the bytes read.
int ReadMailslot(int handle, QString &text);

// Writes the text as one message and returns the bytes written; 0 when nothing was written.
// An empty text is sent as an empty message (and gives 0). A character without a Windows-1252
// code, or a text longer than the slot carries, sends nothing: 0 with the reason in
// MailslotErrorText.
int WriteMailslot(int handle, const QString &text);

// The size of the next waiting message (MAILSLOT_NO_MESSAGE when none) and the number of
// waiting messages; both keep their values when the query fails (on a writing handle).
void GetMailslotCounts(int handle, qint32 &nextSize, qint32 &messageCount);

// On a writing handle: true while a message written through it has not been taken by the
// slot's reader yet. False when all were taken, or on a failure (MailslotErrorText).
bool MailslotHoldsUnread(int handle);

// Why the calling thread's last mailslot operation failed.
QString MailslotErrorText();

} // namespace korval
