#include "delivery/sendkeys.h"

#include "delivery/keyscript.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"

namespace korval {

namespace {

std::uint64_t target = 0;
SendKeysOptions options;
QString lastError;

bool Fail(const QString &reason, QString *error)
{
    lastError = reason;
    if (error)
        *error = reason;
    return false;
}

} // namespace

void SetKeyTarget(std::uint64_t window)
{
    target = window;
}

std::uint64_t KeyTarget()
{
    return target;
}

void SetSendKeysOptions(const SendKeysOptions &newOptions)
{
    options = newOptions;
}

const SendKeysOptions &CurrentSendKeysOptions()
{
    return options;
}

QString LastSendKeysError()
{
    return lastError;
}

bool SendKeyString(const QString &text, QString *error)
{
    lastError.clear();
    if (text.isEmpty())
        return true;
    if (!x11::HaveDisplay())
        return Fail(QStringLiteral("There is no X display to type into; nothing was typed."), error);
    // A script that gives no key at all ("{", a lone "+") asks nothing of the desktop. Whether
    // a script gives keys does not depend on the layout.
    bool tooLong = false;
    if (ParseKeyScript(text, x11::CurrentLayout(), &tooLong).empty() && !tooLong)
        return true;
    if (tooLong)
        return Fail(QStringLiteral("The keys to type are too many (more than %1 key events in one "
                                   "go); nothing was typed.")
                        .arg(kMaxScriptKeyEvents),
                    error);
    // The user's own keys (the hot key and its modifiers) must not combine with ours.
    if (!x11::WaitForKeysReleased(options.releaseTimeoutMs, options.heldKeys))
        return Fail(QStringLiteral("A key is still held down; nothing was typed."), error);
    if (target != 0 && x11::ActiveWindow() != target
        && !x11::ActivateWindow(target, options.activateTimeoutMs))
        return Fail(QStringLiteral("The application the address is meant for could not be "
                                   "brought to the front; nothing was typed."),
                    error);
    // Read on the layout in force once the target is active: a desktop may keep a layout per
    // window.
    const x11::KeyEventList events = ParseKeyScript(text, x11::CurrentLayout(), &tooLong);
    if (tooLong)
        return Fail(QStringLiteral("The keys to type are too many (more than %1 key events in one "
                                   "go); nothing was typed.")
                        .arg(kMaxScriptKeyEvents),
                    error);
    QString reason;
    if (!x11::InjectKeyEvents(events, &reason))
        return Fail(reason + QStringLiteral(" Nothing was typed."), error);
    return true;
}

} // namespace korval
