#include "common/frmtopmessage.h"

#include "common/system.h"
#include "common/topbox.h"

#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace korval {

namespace {

QMessageBox::StandardButton ButtonOf(int answer)
{
    switch (answer) {
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(int style)
{
    switch (style & 0xF0) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Runs the dialog modally above every other window. The stay-on-top flag is set before the
// dialog is shown (changing it later would hide the dialog and end its modal run); once it
// shows, it is raised and activated.
int ExecTopMost(QDialog &dialog, bool bringToFront)
{
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (bringToFront) {
        QPointer<QDialog> shown(&dialog);
        QTimer::singleShot(0, &dialog, [shown] {
            if (shown)
                SetWindowTopMost(shown);
        });
    } else {
        dialog.setAttribute(Qt::WA_ShowWithoutActivating, true);
    }
    return dialog.exec();
}

} // namespace

void frmTopMessage::Show()
{
    if (DisplayType == 2) {
        QInputDialog dialog;
        dialog.setWindowTitle(Title);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setLabelText(Prompt);
        dialog.setTextValue(Default);
        for (QLabel *label : dialog.findChildren<QLabel *>())
            label->setTextFormat(Qt::PlainText);
        j = ExecTopMost(dialog, BringToFront) == QDialog::Accepted ? dialog.textValue() : QString();
        return;
    }

    const int style = Buttons.toInt();
    QMessageBox box;
    box.setWindowTitle(Title);
    box.setTextFormat(Qt::PlainText);
    box.setText(Prompt);
    box.setIcon(IconOf(style));
    QHash<QAbstractButton *, int> answers;
    QList<QPushButton *> buttons;
    for (const int answer : MsgBoxButtonAnswers(style)) {
        QPushButton *button = box.addButton(ButtonOf(answer));
        answers.insert(button, answer);
        buttons.append(button);
    }
    const int defaultIndex = (style >> 8) & 0xF;
    box.setDefaultButton(buttons.value(defaultIndex < buttons.size() ? defaultIndex : 0));
    ExecTopMost(box, BringToFront);
    // Closed with no button (from the window frame): nobody chose, so nothing is started.
    TopBoxRequest request;
    request.buttons = style;
    j = answers.value(box.clickedButton(), SafeAnswer(request).toInt());
}

} // namespace korval
