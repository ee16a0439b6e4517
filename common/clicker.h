// The synthetic click that brings one of the program's own windows to the front.
#pragma once

class QWidget;

namespace korval {

// Shows the picture box, moves the mouse pointer to its centre and, with click, clicks the
// left button there (a real click, so the window takes the foreground), then hides the box
// again. When the window under the pointer is not the box's own window, the pointer is only
// moved and the window is activated through the window manager. The pointer stays there.
void ClickPictureBox(QWidget *pictureBox, bool click);

} // namespace korval
