// Message and input boxes that come up above every other window, also above the application
// the user is working in, and take the foreground.
#pragma once

#include <QString>
#include <QList>
#include <QVariant>
#include <functional>

namespace korval {

// Standard message-box style numbers, added together.
enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
    vbRetryCancel = 5, vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256, vbDefaultButton3 = 512,
};
// Answers: the number of the button pressed.
enum MsgBoxResult : int {
    vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7,
};

// Shows a message box; buttons -99 means 0 (OK only) and an empty title means ProgramTitle
// (both written back). Returns the button pressed. Texts are shown as plain text. With no
// display (no QApplication that the application provider could make, Qt's "offscreen" or
// "minimal" platform, or a call off the application's thread) the prompt goes to the error log
// and standard error and the safe answer is taken: nobody chose to start or change anything.
int TopMsgBox(const QString &prompt, int &buttons, QString &title);
int TopMsgBox(const QString &prompt, int buttons = -99, const QString &title = QString());

// Shows a one-line input box; returns the text typed ("" when cancelled). An empty title means
// ProgramTitle (written back). With no display the answer is "", as when cancelled.
QString TopInputBox(const QString &prompt, QString &title, const QString &defaultText = QString());
QString TopInputBox(const QString &prompt, const QString &title = QString(),
                    const QString &defaultText = QString());

// The seam through which tests (and programs with no display) answer the boxes: when a
// handler is set, every box is handed to it instead of being shown.
struct TopBoxRequest {
    int displayType = 1;  // 1 message box, 2 input box
    QString prompt;
    int buttons = 0;
    QString title;
    QString defaultText;
};
using TopBoxHandler = std::function<QVariant(const TopBoxRequest &)>;
void SetTopBoxHandler(TopBoxHandler handler);  // an empty handler restores the real boxes

// The answer of the box's default button, or the default text.
QVariant DefaultAnswer(const TopBoxRequest &request);

// The answer a box gives when nobody can see it: Cancel, else No, else Abort among its buttons,
// else OK; an input box gives "".
QVariant SafeAnswer(const TopBoxRequest &request);

// A program that makes its widget application only when a box must be shown (the launcher)
// names here how to make it: called when a box is asked for and no QApplication exists; true
// when it has made one. Without a provider such a box counts as one that cannot be shown.
using TopBoxApplicationProvider = std::function<bool()>;
void SetTopBoxApplicationProvider(TopBoxApplicationProvider provider);

// The answers of the buttons a style shows, in their order (vbYesNo gives vbYes, vbNo); an
// unknown button group shows OK.
QList<int> MsgBoxButtonAnswers(int buttons);

// False: later boxes stay above every other window but do not take the foreground (the
// launcher's boxes). True at start.
void SetTopBoxForeground(bool bringToFront);

} // namespace korval
