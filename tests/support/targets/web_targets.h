// Targets of the tests that type into forms of other toolkits: the form recorder (a web server
// of our own on 127.0.0.1 that serves an address form and records its submissions), Chromium
// showing that form in a plain window or an app window, and a GTK form from zenity. Each is
// ended when its object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace korval::testing {

class FormRecorder {
public:
    ~FormRecorder();
    // Starts korval_form_recorder; the box `focus` has the focus when the form has loaded.
    // nullptr when it did not start.
    static std::unique_ptr<FormRecorder> Start(const QString &focus = QStringLiteral("line1"));
    QString FormUrl() const;
    // The page "New message" (a mail being composed, the focus in its body).
    QString MessageUrl() const;
    // One line per submission: "company=...|line1=...|line2=...|town=...|county=...|postcode=...".
    QStringList Submissions() const;

private:
    FormRecorder() = default;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

class ForeignWindow {
public:
    ~ForeignWindow();
    // Chromium on the URL with its own profile, in a plain window or (app) an app window that
    // carries only the page's title; waits until a window titled `pageTitle` (plain windows
    // add " - Chromium") is active and its page shows `pageTitle` through the accessibility
    // bus with the focus in one of its boxes. nullptr when it did not come up within 60 seconds.
    static std::unique_ptr<ForeignWindow> StartChromium(const QString &url, const QString &pageTitle,
                                                        bool app);
    // Firefox ESR on the URL with a profile of its own; waits until a window whose title
    // starts with `pageTitle` is active and its page shows through the accessibility bus with
    // the focus in one of its fields. nullptr when it did not come up within 60 seconds.
    static std::unique_ptr<ForeignWindow> StartFirefox(const QString &url, const QString &pageTitle);
    // zenity --forms titled `title` with one entry per label; waits until it is active.
    static std::unique_ptr<ForeignWindow> StartZenityForm(const QString &title, const QStringList &labels);

    std::uint64_t Window() const { return window_; }
    // zenity: waits at most timeoutMs for it to end and gives what it printed (the fields
    // joined by "|", without the line break); "" when it did not end.
    QString WaitForOutput(int timeoutMs);

private:
    ForeignWindow() = default;
    QTemporaryDir dir_;
    QProcess process_;
    std::uint64_t window_ = 0;
};

} // namespace korval::testing
