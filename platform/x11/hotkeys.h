// Global hot keys on the X server: each combination grabbed on the root window with every
// Caps Lock and Num Lock variant; the Windows key is Super (its modifier taken from the
// keymap). The pressed signal comes once the grabbed key is released, so that no grab is
// active when the program types next. A combination another client holds is reported.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace korval::x11 {

// A key combination: a Windows virtual-key code (letters and digits their character codes,
// F1 112 to F24 135, the number-pad digits 96 to 105) and four modifiers.
struct HotKeyCombination {
    int virtualKey = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool win = false;
    bool operator==(const HotKeyCombination &) const = default;
};

// A readable name of a combination, such as "Windows + S" or "Ctrl + F12".
QString HotKeyText(const HotKeyCombination &key);

class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    // Opens a connection of its own to the X server, watched in the Qt event loop.
    explicit GlobalHotKeys(QObject *parent = nullptr);
    ~GlobalHotKeys() override;

    // False when there is no X display.
    bool IsAvailable() const;

    // Sets (or replaces) the combination of hot key `id` and grabs it. False, with the reason
    // in error, when the key has no keycode on this keyboard, another client already holds
    // the combination or another id of this object has it; the id then keeps the combination
    // it had (the old grab is let go only once the new one is held).
    bool SetHotKey(int id, const HotKeyCombination &key, QString *error = nullptr);
    // Releases hot key `id`.
    void RemoveHotKey(int id);
    // The combination set for `id` (virtualKey 0 when none).
    HotKeyCombination HotKey(int id) const;

signals:
    // Hot key `id` was pressed and its key has been released again.
    void HotKeyPressed(int id);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void ReadEvents();
};

} // namespace korval::x11
