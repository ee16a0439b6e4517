// The form behind the top-most boxes: it holds one box's texts and answer, shows the standard
// message or input box above every other window, in front and with the focus, and leaves the
// answer in `j`. One instance serves one box.
#pragma once

#include <QString>
#include <QVariant>

namespace korval {

class frmTopMessage {
public:
    QString Prompt;
    QVariant Buttons;        // message-box style number (buttons + icon + default button)
    QString Title;
    QVariant j;              // the answer: the button's number, or the text typed
    QString Default;         // the input box's default text
    qint16 DisplayType = 1;  // 1 message box, 2 input box
    // False: the box stays above other windows but does not take the foreground (the
    // launcher's boxes).
    bool BringToFront = true;

    // Shows the box modally and stores the answer in `j`.
    void Show();
};

} // namespace korval
