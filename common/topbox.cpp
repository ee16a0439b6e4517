#include "common/topbox.h"

#include "common/files.h"
#include "common/frmtopmessage.h"

#include <QApplication>
#include <QThread>
#include <cstdio>

namespace korval {

namespace {

TopBoxHandler &Handler()
{
    static TopBoxHandler handler;
    return handler;
}

TopBoxApplicationProvider &Provider()
{
    static TopBoxApplicationProvider provider;
    return provider;
}

bool &BringToFront()
{
    static bool bringToFront = true;
    return bringToFront;
}

// Boxes can be shown only by a widget application with a real window system, on its thread.
bool CanShowBoxes()
{
    if (!QCoreApplication::instance() && Provider() && !Provider()())
        return false;
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QVariant Answer(const TopBoxRequest &request)
{
    if (const TopBoxHandler &handler = Handler()) {
        const QVariant answer = handler(request);
        return answer.isValid() ? answer : DefaultAnswer(request);
    }
    if (!CanShowBoxes()) {
        // Nobody can see the box: keep its text where an administrator finds it, and answer
        // with nothing started or changed.
        LogError(request.prompt, request.title);
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.title), qPrintable(request.prompt));
        return SafeAnswer(request);
    }
    frmTopMessage form;
    form.Prompt = request.prompt;
    form.Buttons = request.buttons;
    form.Title = request.title;
    form.Default = request.defaultText;
    form.DisplayType = static_cast<qint16>(request.displayType);
    form.BringToFront = BringToFront();
    form.Show();
    return form.j;
}

// An empty title becomes ProgramTitle, in the caller's variable too.
const QString &TitleOrProgramTitle(QString &title)
{
    if (title.isEmpty())
        title = ProgramTitle();
    return title;
}

} // namespace

QList<int> MsgBoxButtonAnswers(int buttons)
{
    switch (buttons & 0xF) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QVariant DefaultAnswer(const TopBoxRequest &request)
{
    if (request.displayType == 2)
        return request.defaultText;
    const QList<int> answers = MsgBoxButtonAnswers(request.buttons);
    const int index = (request.buttons >> 8) & 0xF;
    return answers.value(index < answers.size() ? index : 0);
}

QVariant SafeAnswer(const TopBoxRequest &request)
{
    if (request.displayType == 2)
        return QString();
    const QList<int> answers = MsgBoxButtonAnswers(request.buttons);
    for (const int safe : {vbCancel, vbNo, vbAbort})
        if (answers.contains(safe))
            return safe;
    return int(vbOK);
}

void SetTopBoxHandler(TopBoxHandler handler) { Handler() = std::move(handler); }

void SetTopBoxApplicationProvider(TopBoxApplicationProvider provider)
{
    Provider() = std::move(provider);
}

void SetTopBoxForeground(bool bringToFront) { BringToFront() = bringToFront; }

int TopMsgBox(const QString &prompt, int &buttons, QString &title)
{
    if (buttons == -99)
        buttons = vbOKOnly;
    return Answer({.displayType = 1, .prompt = prompt, .buttons = buttons,
                   .title = TitleOrProgramTitle(title), .defaultText = QString()})
        .toInt();
}

int TopMsgBox(const QString &prompt, int buttons, const QString &title)
{
    QString shownTitle = title;
    return TopMsgBox(prompt, buttons, shownTitle);
}

QString TopInputBox(const QString &prompt, QString &title, const QString &defaultText)
{
    return Answer({.displayType = 2, .prompt = prompt, .buttons = vbOKOnly,
                   .title = TitleOrProgramTitle(title), .defaultText = defaultText})
        .toString();
}

QString TopInputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    QString shownTitle = title;
    return TopInputBox(prompt, shownTitle, defaultText);
}

} // namespace korval
