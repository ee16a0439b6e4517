// korval_notes_window: a small Qt notes window, a target program for the tests that capture
// windows and type into them: a text area holding notes, with or without a one-line search
// box above it.
//
//   korval_notes_window [--title TITLE] [--text TEXT] [--search none|shown|hidden]
//                       [--search-text TEXT] [--out FILE]
//
// --title        the window title (default "Korval Notes")
// --text         the notes the text area starts with (default "Meeting notes"); the text area
//                has the focus, the cursor after the last character
// --search       no search box (none, the default), an empty one-line search box above the
//                text area (shown), or one that is there but hidden (hidden)
// --search-text  the text the search box holds (default none)
// --terminal     the text area shows itself to the accessibility bus in the role of a
//                terminal, as a terminal program's screen does
// --out FILE     after every change of the notes the whole FILE is replaced (write and rename)
//                by the text area's text (UTF-8)
//
// Once the window is shown, it prints "READY <window id in decimal>" and a line break on
// standard output. It ends on SIGTERM or when its window is closed. With
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 its controls are visible through AT-SPI.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstdio>

namespace {

// The text area in the role of a terminal screen.
class TerminalAccessible : public QAccessibleWidget {
public:
    explicit TerminalAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Terminal) {}
};

QAccessibleInterface *TerminalFactory(const QString &className, QObject *object)
{
    if (className == u"QPlainTextEdit" && object && object->isWidgetType()
        && object->property("korvalTerminal").toBool())
        return new TerminalAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::exit(0); });
    QCommandLineParser parser;
    QCommandLineOption title(QStringLiteral("title"), QStringLiteral("window title"), QStringLiteral("TITLE"),
                             QStringLiteral("Korval Notes"));
    QCommandLineOption text(QStringLiteral("text"), QStringLiteral("notes"), QStringLiteral("TEXT"),
                            QStringLiteral("Meeting notes"));
    QCommandLineOption search(QStringLiteral("search"), QStringLiteral("none, shown or hidden"),
                              QStringLiteral("MODE"), QStringLiteral("none"));
    QCommandLineOption searchText(QStringLiteral("search-text"), QStringLiteral("text of the search box"),
                                  QStringLiteral("TEXT"));
    QCommandLineOption terminal(QStringLiteral("terminal"), QStringLiteral("the text area as a terminal"));
    QCommandLineOption pane(QStringLiteral("terminal-pane"),
                            QStringLiteral("a terminal pane below the text area, as an editor or IDE has"));
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("file of the notes"), QStringLiteral("FILE"));
    parser.addOptions({title, text, search, searchText, terminal, pane, out});
    parser.process(app);

    QWidget window;
    window.setWindowTitle(parser.value(title));
    auto *layout = new QVBoxLayout(&window);
    const QString mode = parser.value(search);
    if (mode != u"none") {
        auto *box = new QLineEdit(&window);
        box->setAccessibleName(QStringLiteral("Search"));
        box->setText(parser.value(searchText));
        layout->addWidget(box);
        if (mode == u"hidden")
            box->hide();
    }
    if (parser.isSet(terminal) || parser.isSet(pane))
        QAccessible::installFactory(TerminalFactory);
    auto *notes = new QPlainTextEdit(&window);
    notes->setProperty("korvalTerminal", parser.isSet(terminal));
    notes->setPlainText(parser.value(text));
    layout->addWidget(notes);
    if (parser.isSet(pane)) {
        // The pane's shell runs on a pseudo-terminal whose master this process holds.
        if (posix_openpt(O_RDWR | O_NOCTTY) < 0) {
            std::perror("posix_openpt");
            return 1;
        }
        auto *screen = new QPlainTextEdit(&window);
        screen->setProperty("korvalTerminal", true);
        screen->setReadOnly(true);
        screen->setPlainText(QStringLiteral("$ "));
        layout->addWidget(screen);
    }
    const QString outFile = parser.value(out);
    auto save = [&] {
        if (outFile.isEmpty())
            return;
        QSaveFile file(outFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(notes->toPlainText().toUtf8());
            file.commit();
        }
    };
    QObject::connect(notes, &QPlainTextEdit::textChanged, save);
    save();
    window.resize(420, 300);
    window.show();
    window.activateWindow();
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    auto *ready = new QTimer(&window);
    ready->setInterval(20);
    QObject::connect(ready, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        ready->stop();
        std::printf("READY %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    ready->start();
    return app.exec();
}
