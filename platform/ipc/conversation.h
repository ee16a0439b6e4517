// Conversations that stand in for DDE: a server names a socket by service and topic (see
// socketdir.h), a client opens a conversation with it and sends Execute, Request and Poke
// transfers one at a time, each answered before the next is sent.
//
// Wire form, over a local stream socket: frames of a 4-byte big-endian length followed by that
// many bytes (at most MaxConversationFrameBytes): one kind byte, the item's length as 4 bytes
// big-endian, the item, then the value, both UTF-8.
//   client -> server  'E' execute (item: the command), 'R' request (item), 'P' poke (item, value)
//   server -> client  'A' accepted (value: the answer of a request), 'N' refused (value: reason)
// On connecting, the server sends 'A' when it takes the conversation, or 'N' and hangs up.
// Both ends check that the peer runs as the same user (SO_PEERCRED); others are hung up on.
//
// The main program's window serves Execute strings and requests under the service
// MainWindowService and the topic MainWindowTopic.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace korval::ipc {

inline const QString MainWindowService = QStringLiteral("TavolyLookup");
inline const QString MainWindowTopic = QStringLiteral("Lookup");

// The longest frame either end accepts, in bytes.
constexpr int MaxConversationFrameBytes = 65536;
// The time a client waits for one transfer unless told otherwise.
constexpr int DefaultTransferTimeoutMs = 10000;
// How long a server waits for a conversation that has sent nothing since it connected, or that
// stopped halfway through a frame, before it closes it.
constexpr int DefaultStallLimitMs = 5000;

// The server end. It runs on the event loop of the thread that made it and never blocks it.
// A handler may run a nested event loop; the conversation that called it takes no further
// transfer until it returns. The server must not be destroyed from within a handler.
// It holds at most 16 conversations: one that has sent nothing, or stopped halfway through a
// frame, for the stall limit is closed, and when all places are taken a new caller takes the
// place of the conversation that has been quiet longest (one inside a handler keeps its place).
class ConversationServer : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<bool()> open;                                       // take the conversation?
        std::function<bool(const QString &command)> execute;              // accepted?
        std::function<bool(const QString &item, QString &answer)> request;
        std::function<bool(const QString &item, const QString &value)> poke;
    };

    explicit ConversationServer(QObject *parent = nullptr);
    ~ConversationServer() override;

    // Starts serving service and topic; false with the reason in ErrorText. A handler left
    // empty refuses its transfers (an empty `open` takes every conversation).
    bool Listen(const QString &service, const QString &topic, Handlers handlers);
    // Stops serving, hangs up on every conversation and removes the socket file.
    void Close();
    bool IsListening() const;
    QString ErrorText() const;
    // The stall limit (DefaultStallLimitMs unless set; 0 restores it).
    void SetStallLimit(int milliseconds);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The client end: synchronous, every wait bounded by the transfer time-out. A transfer that
// fails or times out ends the conversation; the next transfer needs a new Connect.
class ConversationClient {
public:
    ConversationClient();
    ~ConversationClient();
    ConversationClient(const ConversationClient &) = delete;
    ConversationClient &operator=(const ConversationClient &) = delete;

    bool Connect(const QString &service, const QString &topic);
    void Disconnect();
    bool IsConnected() const;

    bool Execute(const QString &command);
    bool Request(const QString &item, QString &answer);
    bool Poke(const QString &item, const QString &value);

    void SetTimeout(int milliseconds);
    QString ErrorText() const;

private:
    bool Transfer(char kind, const QString &item, const QString &value, QString *answer);
    int fd_ = -1;
    int timeoutMs_ = DefaultTransferTimeoutMs;
    QString error_;
};

} // namespace korval::ipc
