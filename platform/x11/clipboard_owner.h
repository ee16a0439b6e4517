// A clipboard that keeps answering while the program's own thread sleeps. On X the owner of
// a selection must serve every paste request itself; the key player pauses between values
// without running events, so this owner has its own X connection and thread. It offers one
// text as CLIPBOARD and PRIMARY (Ctrl+V, and Shift+Insert or the middle button of terminals)
// and counts how often an application fetched it, so that the player can wait until the
// target has taken one value before it puts the next. No X header is needed to use it.
#pragma once

#include <QString>
#include <memory>

namespace korval::x11 {

class ClipboardOwner {
public:
    // Texts longer than this (as UTF-8) are refused: they would need the incremental transfer.
    static constexpr int MaxTextBytes = 64 * 1024;

    ClipboardOwner();
    ~ClipboardOwner();  // gives the selections up and closes the connection
    ClipboardOwner(const ClipboardOwner &) = delete;
    ClipboardOwner &operator=(const ClipboardOwner &) = delete;

    // Takes CLIPBOARD and PRIMARY with the text and waits, at most timeoutMs, until the X
    // server has made this program their owner. The text changes, and the fetch count starts
    // again at 0, at the moment the selections are won: a request that comes before is served
    // the text before, and counted for it. False, with the reason, when there is no display,
    // the text is too long, the selection was not won or not won in time.
    bool Put(const QString &text, int timeoutMs = 1000, QString *error = nullptr);

    // Waits, at most timeoutMs, until an application has fetched the text put last (a request
    // for its text, not only for the list of its forms). True when one has.
    bool WaitFetched(int timeoutMs);

    // How many times the text offered now (the text put last, once its Put succeeded) was
    // fetched.
    int FetchCount() const;

    // True while this program owns CLIPBOARD with the text put last.
    bool OwnsClipboard() const;

    // Gives both selections up (when still owned).
    void Release();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace korval::x11
