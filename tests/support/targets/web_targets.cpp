#include "tests/support/targets/web_targets.h"

#include "common/files.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <unistd.h>

namespace korval::testing {

namespace {

void End(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The active window once its title is `title`; 0 until then.
x11::WindowId ActiveWithTitle(const QString &title)
{
    const x11::WindowId w = x11::ActiveWindow();
    return w && x11::WindowTitle(w) == title ? w : 0;
}

} // namespace

FormRecorder::~FormRecorder()
{
    End(process_);
}

std::unique_ptr<FormRecorder> FormRecorder::Start(const QString &focus)
{
    std::unique_ptr<FormRecorder> r(new FormRecorder);
    r->process_.start(QStringLiteral(KORVAL_FORM_RECORDER_PATH),
                      {QStringLiteral("--out"), r->dir_.filePath(QStringLiteral("submissions.txt")),
                       QStringLiteral("--focus"), focus});
    QByteArray out;
    const bool ready = WaitFor(
        [&] {
            r->process_.waitForReadyRead(20);
            out += r->process_.readAllStandardOutput();
            const auto m = QRegularExpression(QStringLiteral("READY (\\d+)")).match(QString::fromLatin1(out));
            if (m.hasMatch())
                r->port_ = m.captured(1).toInt();
            return r->port_ > 0 || r->process_.state() == QProcess::NotRunning;
        },
        10000);
    return ready && r->port_ > 0 ? std::move(r) : nullptr;
}

QString FormRecorder::FormUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/form").arg(port_);
}

QString FormRecorder::MessageUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/message").arg(port_);
}

QStringList FormRecorder::Submissions() const
{
    QFile file(dir_.filePath(QStringLiteral("submissions.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

ForeignWindow::~ForeignWindow()
{
    End(process_);
}

std::unique_ptr<ForeignWindow> ForeignWindow::StartChromium(const QString &url, const QString &pageTitle,
                                                            bool app)
{
    std::unique_ptr<ForeignWindow> w(new ForeignWindow);
    QStringList args{QStringLiteral("--force-renderer-accessibility"),
                     QStringLiteral("--disable-background-networking"), QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
                     QStringLiteral("--disable-features=Translate,AutofillServerCommunication"),
                     QStringLiteral("--user-data-dir=") + w->dir_.filePath(QStringLiteral("profile"))};
    if (geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << (app ? QStringLiteral("--app=") + url : url);
    w->process_.setStandardOutputFile(QProcess::nullDevice());
    w->process_.setStandardErrorFile(QProcess::nullDevice());
    w->process_.start(QStringLiteral("chromium"), args);
    const QString title = app ? pageTitle : pageTitle + QStringLiteral(" - Chromium");
    // The page is ready once the capture sees its web document and the focus in one of its
    // entry fields or in its text area.
    const QString document = QStringLiteral("<WIN_") + x11::WebDocumentText.toUpper() + pageTitle.toUpper();
    const QString entry = QStringLiteral("<WIN_") + x11::EntryFieldText.toUpper();
    const bool up = WaitFor(
        [&] {
            if (w->process_.state() == QProcess::NotRunning)
                return true;
            w->window_ = ActiveWithTitle(title);
            if (!w->window_)
                return false;
            const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
            return info.WindowTreeText.contains(document) &&
                   (info.WindowTreeText.contains(entry) || info.FocusOnTextArea);
        },
        60000);
    return up && w->window_ && w->process_.state() != QProcess::NotRunning ? std::move(w) : nullptr;
}

std::unique_ptr<ForeignWindow> ForeignWindow::StartFirefox(const QString &url, const QString &pageTitle)
{
    std::unique_ptr<ForeignWindow> w(new ForeignWindow);
    const QString profile = w->dir_.filePath(QStringLiteral("profile"));
    // A profile of its own that opens the page and nothing else: no first-run pages, no
    // checks of the network, accessibility on.
    if (!QDir().mkpath(profile)
        || !WriteTextFile(profile + QStringLiteral("/user.js"),
                          QStringLiteral("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                         "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                                         "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                                         "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                                         "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                                         "user_pref(\"app.update.disabledForTesting\", true);\n"
                                         "user_pref(\"network.proxy.type\", 0);\n"
                                         "user_pref(\"network.captive-portal-service.enabled\", false);\n"
                                         "user_pref(\"network.connectivity-service.enabled\", false);\n"
                                         "user_pref(\"browser.safebrowsing.update.enabled\", false);\n"
                                         "user_pref(\"extensions.update.enabled\", false);\n"
                                         "user_pref(\"browser.newtabpage.enabled\", false);\n"
                                         "user_pref(\"accessibility.force_disabled\", -1);\n")))
        return nullptr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    w->process_.setProcessEnvironment(env);
    w->process_.setStandardOutputFile(QProcess::nullDevice());
    w->process_.setStandardErrorFile(QProcess::nullDevice());
    w->process_.start(QStringLiteral("firefox-esr"),
                      {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                       profile, url});
    const QString document = QStringLiteral("<WIN_") + x11::WebDocumentText.toUpper() + pageTitle.toUpper();
    const bool up = WaitFor(
        [&] {
            if (w->process_.state() == QProcess::NotRunning)
                return true;
            const x11::WindowId active = x11::ActiveWindow();
            if (!active || !x11::WindowTitle(active).startsWith(pageTitle))
                return false;
            w->window_ = active;
            const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
            return info.WindowTreeText.contains(document) && info.FocusInPageField;
        },
        60000);
    return up && w->window_ && w->process_.state() != QProcess::NotRunning ? std::move(w) : nullptr;
}

std::unique_ptr<ForeignWindow> ForeignWindow::StartZenityForm(const QString &title, const QStringList &labels)
{
    std::unique_ptr<ForeignWindow> w(new ForeignWindow);
    QStringList args{QStringLiteral("--forms"), QStringLiteral("--title=") + title};
    for (const QString &label : labels)
        args << QStringLiteral("--add-entry=") + label;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
    w->process_.setProcessEnvironment(env);
    w->process_.start(QStringLiteral("zenity"), args);
    const bool up = WaitFor(
        [&] {
            if (w->process_.state() == QProcess::NotRunning)
                return true;
            w->window_ = ActiveWithTitle(title);
            return w->window_ != 0;
        },
        30000);
    return up && w->window_ ? std::move(w) : nullptr;
}

QString ForeignWindow::WaitForOutput(int timeoutMs)
{
    if (!process_.waitForFinished(timeoutMs))
        return {};
    QString out = QString::fromUtf8(process_.readAllStandardOutput());
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace korval::testing
