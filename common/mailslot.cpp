#include "common/mailslot.h"

#include "common/text.h"
#include "platform/ipc/slotsocket.h"

#include <QByteArray>

namespace korval {
namespace {

thread_local QString lastError;

} // namespace

int OpenMailslot(const QString &name, bool asServer)
{
    const int handle = ipc::OpenSlot(name, asServer);
    if (handle == 0)
        lastError = ipc::SlotErrorText();
    return handle;
}

void CloseMailslot(int &handle)
{
    if (handle == -1)
        return;
    ipc::CloseSlot(handle);
}

void GetMailslotCounts(int handle, qint32 &nextSize, qint32 &messageCount)
{
    if (!ipc::SlotCounts(handle, nextSize, messageCount))
        lastError = ipc::SlotErrorText();
}

bool MailslotHoldsUnread(int handle)
{
    bool unread = false;
    if (!ipc::SlotHoldsUnread(handle, unread))
        lastError = ipc::SlotErrorText();
    return unread;
}

int ReadMailslot(int handle, QString &text)
{
    if (handle == -1)
        return 0;
    qint32 nextSize = 0;
    qint32 messageCount = 0;
    GetMailslotCounts(handle, nextSize, messageCount);
    // An empty message is taken too: left waiting it would stand in front of every later one.
    QByteArray message;
    if (messageCount == 0 || !ipc::TakeSlotMessage(handle, message))
        return 0;
    if (message.isEmpty() || message.at(0) == '\0') {
        text.clear();
        return int(message.size());
    }
    text.reserve(text.size() + message.size());
    for (const char byte : message)
        text.append(Cp1252Char(static_cast<unsigned char>(byte)));
    return int(message.size());
}

int WriteMailslot(int handle, const QString &text)
{
    if (handle == -1)
        return 0;
    QByteArray message;
    message.reserve(text.size());
    for (const QChar c : text) {
        const int code = Cp1252Code(c);
        if (code < 0) {
            const QString code = QStringLiteral("U+%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
            lastError = QStringLiteral("the character %1 has no single-byte code")
                            .arg(c.isSurrogate() ? code : u'\'' + QString(c) + QStringLiteral("' (") + code + u')');
            return 0;
        }
        message.append(char(code));
    }
    const qint64 written = ipc::SendSlotMessage(handle, message);
    if (written == 0 && !message.isEmpty())
        lastError = ipc::SlotErrorText();
    return int(written);
}

QString MailslotErrorText()
{
    return lastError;
}

} // namespace korval
