#include "common/clicker.h"

#include "platform/x11/windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

namespace korval {

namespace {

// Waits, at most timeoutMs, until the window is the active one, letting events run.
bool WaitUntilActive(x11::WindowId window, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (x11::ActiveWindow() != window) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

} // namespace

void ClickPictureBox(QWidget *pictureBox, bool click)
{
    if (!pictureBox)
        return;
    pictureBox->show();
    pictureBox->raise();
    QCoreApplication::processEvents();
    QWidget *window = pictureBox->window();
    const auto own = static_cast<x11::WindowId>(window->winId());
    // The centre of the box in screen pixels.
    const QPoint centre = pictureBox->mapToGlobal(QPoint(pictureBox->width() / 2,
                                                         pictureBox->height() / 2));
    const qreal ratio = pictureBox->devicePixelRatioF();
    const int x = qRound(centre.x() * ratio);
    const int y = qRound(centre.y() * ratio);
    if (x11::WindowAtPoint(x, y) == own) {
        if (click) {
            x11::MouseMoveAndClick(x, y, true);
            if (!WaitUntilActive(own, 500))
                x11::ActivateWindow(own);
        } else {
            x11::MoveMouseTo(x, y);
        }
    } else {
        // Another window covers the box: a click would land in it.
        x11::MoveMouseTo(x, y);
        x11::ActivateWindow(own);
    }
    pictureBox->hide();
}

} // namespace korval
