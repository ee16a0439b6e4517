// The key player's target on the desktop: keys through the key-script injection, the
// clipboard through a clipboard owner of its own, the mouse through XTest, and the window
// captured at call-up as the one the keys are meant for.
#pragma once

#include "delivery/delivery_target.h"
#include "delivery/delivery_values.h"
#include "platform/x11/clipboard_owner.h"

#include <cstdint>

namespace korval {

class DesktopDeliveryTarget : public DeliveryTarget {
public:
    // `captured` is the main program's capture; its window is activated before a play-back.
    explicit DesktopDeliveryTarget(const CapturedWindowInfo &captured);

    // Points the key injection at the captured window for the play-back, and back at the
    // window it pointed at before when the play-back is over.
    bool ActivateCapturedWindow() override;
    void PlayFinished() override;
    bool PrepareKeys(const QString &text) override;
    void SendKeyString(const QString &script) override;
    QString KeysError() const override { return m_keysError; }
    bool PutClipboardText(const QString &text) override;
    bool WaitClipboardFetched(int timeoutMs) override;
    void MouseMoveAndClick(int x, int y, bool click) override;
    void Pause(double ms) override;
    void ProcessMessages() override;
    bool CapsLockIsOn() override;

    // The reason of the last failure of the keys or the clipboard ("" when none).
    QString LastError() const { return m_lastError; }

private:
    const CapturedWindowInfo &m_captured;
    x11::ClipboardOwner m_clipboard;
    QString m_lastError;
    QString m_keysError;
    std::uint64_t m_previousKeyTarget = 0;
    bool m_playing = false;
};

} // namespace korval
