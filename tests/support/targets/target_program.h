// Target programs for the tests in the test desktop: the fixture form (korval_fixture_form)
// and a terminal (xterm) running the key recorder (korval_key_recorder). Each runs in a
// temporary folder of its own and is ended when the object goes.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>

namespace korval::testing {

class TargetProgram {
public:
    ~TargetProgram();

    // The fixture form with `fields` text fields (and a password field, which with
    // `exposedPassword` names itself by its text to the accessibility bus, as careless
    // applications do); waits until its window is shown and active. nullptr when it did not
    // come up within 15 seconds.
    static std::unique_ptr<TargetProgram> StartFixtureForm(const QString &title, int fields = 3,
                                                           bool password = false, bool exposedPassword = false);
    // The notes window (korval_notes_window) holding `notes`, with its search box "none",
    // "shown" or "hidden" (holding `searchText`); waits until it is shown and active.
    // Contents() gives the notes.
    // With `terminalRole` the text area has the accessible role of a terminal; with
    // `terminalPane` a terminal pane (that role, and a pseudo-terminal master held by the
    // process) sits below the text area, which keeps the focus.
    static std::unique_ptr<TargetProgram> StartNotesWindow(const QString &title, const QString &notes,
                                                           const QString &search,
                                                           const QString &searchText = QString(),
                                                           bool terminalRole = false, bool terminalPane = false);
    // The keymap target (korval_keymap_target): a window that takes a change of the keyboard
    // mapping `keymapDelayMs` late, or handles every event `eventDelayMs` late, and answers
    // pings in order. Contents() gives what it typed.
    static std::unique_ptr<TargetProgram> StartKeymapTarget(const QString &title, int keymapDelayMs,
                                                            int eventDelayMs);
    // A GTK text view (gtk_textview.py) holding `text`, the cursor at its start; waits until
    // it is shown and active. Contents() gives its text, KeyLog() the keys it got.
    static std::unique_ptr<TargetProgram> StartGtkTextView(const QString &title, const QString &text);
    // xterm with the given title running the key recorder; waits until it is the active
    // window. With `fifo`, the recorder writes into a named pipe that ReadBytes reads.
    static std::unique_ptr<TargetProgram> StartRecorder(const QString &title, bool fifo = false);

    std::uint64_t Window() const { return window_; }
    const QString &Title() const { return title_; }

    // What the target holds now: the fixture form's field lines (and its "ENTER n" line), the
    // notes window's notes, or every byte the recorder received.
    QByteArray Contents() const;
    // Waits at most timeoutMs until Contents() equals `expected`; the last contents when it
    // never did.
    QByteArray WaitForContents(const QByteArray &expected, int timeoutMs = 5000) const;
    // The field lines of the fixture form (without the "ENTER" line).
    QStringList Fields() const;
    // The GTK text view: one line per key pressed, its name ("ctrl+" or "alt+" in front while
    // Ctrl or Alt was held).
    QStringList KeyLog() const;
    // Recorder on a pipe: reads exactly n bytes, waiting at most timeoutMs. Fewer on time-out.
    QByteArray ReadBytes(int n, int timeoutMs = 5000);

private:
    TargetProgram() = default;
    static std::unique_ptr<TargetProgram> StartQtTarget(const QString &program, const QString &title,
                                                        QStringList args, const QString &outName);
    QTemporaryDir dir_;
    QProcess process_;
    QString title_;
    QString outFile_;
    std::uint64_t window_ = 0;
    int fifoFd_ = -1;
};

// The keyboard layout of the test desktop set with setxkbmap for the life of the object and
// the one before put back afterwards.
class ScopedLayout {
public:
    explicit ScopedLayout(const QString &layout, const QString &variant = QString());
    ~ScopedLayout();
    bool Ok() const { return ok_; }

private:
    QString oldLayout_, oldVariant_, oldOptions_;
    bool ok_ = false;
};

// Waits at most timeoutMs until the condition holds, letting this process's events run.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 15000);

// Runs setxkbmap or xdotool (the test probe) and waits for it; true when it succeeded.
bool RunTool(const QString &program, const QStringList &arguments);

// Turns Caps Lock on or off (through xdotool) unless it already is.
bool SetCapsLock(bool on);

// The pointer position as xdotool sees it.
QPoint PointerPosition();

} // namespace korval::testing
