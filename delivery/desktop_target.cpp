#include "delivery/desktop_target.h"

#include "common/files.h"
#include "delivery/sendkeys.h"
#include "platform/x11/injector.h"
#include "platform/x11/windows.h"

#include <QCoreApplication>

namespace korval {

DesktopDeliveryTarget::DesktopDeliveryTarget(const CapturedWindowInfo &captured)
    : m_captured(captured)
{
}

bool DesktopDeliveryTarget::ActivateCapturedWindow()
{
    // Every key script goes to the captured window, and only while it is active.
    if (!m_playing)
        m_previousKeyTarget = KeyTarget();
    m_playing = true;
    m_lastError.clear();
    SetKeyTarget(m_captured.Window);
    if (m_captured.Window == 0)
        return true;
    const SendKeysOptions &options = CurrentSendKeysOptions();
    if (!x11::ActivateWindow(m_captured.Window, options.activateTimeoutMs)) {
        m_lastError = QStringLiteral("The window could not be activated.");
        return false;
    }
    return true;
}

bool DesktopDeliveryTarget::PrepareKeys(const QString &text)
{
    QString error;
    m_keysError.clear();
    if (!x11::PrepareKeys(text, m_captured.Window, &error)) {
        m_lastError = error;
        m_keysError = error;
        return false;
    }
    return true;
}

void DesktopDeliveryTarget::PlayFinished()
{
    x11::EndPreparedKeys();
    if (m_playing)
        SetKeyTarget(m_previousKeyTarget);
    m_playing = false;
}

void DesktopDeliveryTarget::SendKeyString(const QString &script)
{
    QString error;
    m_keysError.clear();
    if (!korval::SendKeyString(script, &error)) {
        m_lastError = error;
        m_keysError = error;
    }
}

bool DesktopDeliveryTarget::PutClipboardText(const QString &text)
{
    QString error;
    const bool ok = m_clipboard.Put(text, 1000, &error);
    if (!ok)
        m_lastError = error;
    return ok;
}

bool DesktopDeliveryTarget::WaitClipboardFetched(int timeoutMs)
{
    return m_clipboard.WaitFetched(timeoutMs);
}

void DesktopDeliveryTarget::MouseMoveAndClick(int x, int y, bool click)
{
    x11::MouseMoveAndClick(x, y, click);
}

void DesktopDeliveryTarget::Pause(double ms)
{
    Wait(ms / 1000.0);
}

void DesktopDeliveryTarget::ProcessMessages()
{
    QCoreApplication::processEvents();
}

bool DesktopDeliveryTarget::CapsLockIsOn()
{
    return x11::CurrentLayout().IsCapsLockOn();
}

} // namespace korval
