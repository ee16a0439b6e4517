// Typing a key script into the application the keys are meant for.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace korval {

// The window keys are typed into: the window captured at call-up. While it is set, every
// SendKeyString first makes sure that it is the active window (asking the window manager to
// activate it and waiting at most `activateTimeoutMs`) and types nothing when it cannot be
// activated. 0 (the default): the keys go to whatever window is active.
void SetKeyTarget(std::uint64_t window);
std::uint64_t KeyTarget();

struct SendKeysOptions {
    int activateTimeoutMs = 1500;
    // How long to wait for the user to let go of every modifier and of the keys below.
    int releaseTimeoutMs = 5000;
    // Further keys (virtual-key codes) that must be released first, such as the hot key.
    std::vector<int> heldKeys;
};
void SetSendKeysOptions(const SendKeysOptions &options);
const SendKeysOptions &CurrentSendKeysOptions();

// Parses the text as a key script on the keyboard layout in force and injects it as one
// batch. No pauses within it; it does not wait for the target to process the keys. A text
// that gives no key (empty, "{", a lone "+") types nothing and succeeds at once. False, with the reason in `error`, when nothing was typed:
// no X display, the target window cannot be brought to the front, or a key is still held.
bool SendKeyString(const QString &text, QString *error = nullptr);

// The text of the last failure of SendKeyString ("" after a success).
QString LastSendKeysError();

} // namespace korval
