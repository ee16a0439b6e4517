// The application in front as the key player sees it: keys, the clipboard, the mouse, pauses
// and the program's own event processing. The desktop implementation (desktop_target.h) works
// on the X11 layer; tests use a recording fake, so a play-back can be checked as a timeline.
#pragma once

#include <QString>

namespace korval {

class DeliveryTarget {
public:
    virtual ~DeliveryTarget() = default;

    // Makes the captured application the active window again and waits, bounded, until it is
    // and until no modifier key is held any more. False: nothing may be typed.
    virtual bool ActivateCapturedWindow() = 0;

    // The play-back that ActivateCapturedWindow began is over.
    virtual void PlayFinished() = 0;

    // Before a delivery (ahead of its pause before the first key): gets the keyboard ready to
    // type every character of `text`. False, with the reason in KeysError, when the keys of
    // such a delivery could not arrive exactly: nothing may be typed then.
    virtual bool PrepareKeys(const QString &) { return true; }

    // Types a KeyScript as one uninterrupted batch.
    virtual void SendKeyString(const QString &script) = 0;
    // Why the last SendKeyString typed nothing; "" when it typed its keys.
    virtual QString KeysError() const { return QString(); }

    // Empties the clipboard and offers the text on it; false when it could not be offered.
    virtual bool PutClipboardText(const QString &text) = 0;

    // Waits at most `timeoutMs` until an application has fetched the text put last;
    // false when none did in time.
    virtual bool WaitClipboardFetched(int timeoutMs) = 0;

    // Moves the pointer to a screen point and, with `click`, clicks the left button there.
    virtual void MouseMoveAndClick(int x, int y, bool click) = 0;

    // Blocks for the given milliseconds; no events are processed meanwhile.
    virtual void Pause(double ms) = 0;

    // Runs the program's pending window events once.
    virtual void ProcessMessages() = 0;

    // The toggle state of Caps Lock.
    virtual bool CapsLockIsOn() = 0;
};

} // namespace korval
