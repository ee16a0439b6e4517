// korval_fixture_form: a small Qt form with several one-line text fields, a target program
// for the tests that type into other applications and capture their windows.
//
//   korval_fixture_form [--title TITLE] [--fields N] [--password] [--out FILE]
//
// --title     the window title (default "Korval Fixture Form")
// --fields    the number of text fields, 1 to 20 (default 3); each has the label "Field n:"
//             and the accessible name "Field n"; the first one has the focus at start, Tab
//             moves to the next
// --password  one more field at the end, "Password:", whose text is hidden (echo mode
//             Password)
// --exposed-password  with --password: the password field's accessible name is its text,
//             as in an application that names the box by what it holds
// --out FILE  after every change the whole FILE is replaced (write and rename) by one line
//             per field in order, each ended by "\n" (UTF-8), then the line "ENTER n" with the
//             number of Enter presses in the fields so far
//
// Once the window is shown, it prints "READY <window id in decimal>" and a line break on
// standard output (the caller activates it when it needs it in front). It ends on SIGTERM or when its window is closed. With
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 its controls are visible through AT-SPI.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { QCoreApplication::exit(0); });
    QCommandLineParser parser;
    QCommandLineOption title(QStringLiteral("title"), QStringLiteral("window title"),
                             QStringLiteral("TITLE"), QStringLiteral("Korval Fixture Form"));
    QCommandLineOption fields(QStringLiteral("fields"), QStringLiteral("number of fields"),
                              QStringLiteral("N"), QStringLiteral("3"));
    QCommandLineOption password(QStringLiteral("password"), QStringLiteral("a password field"));
    QCommandLineOption exposed(QStringLiteral("exposed-password"),
                               QStringLiteral("the password field is named by its text"));
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("file of the field texts"),
                           QStringLiteral("FILE"));
    parser.addOptions({title, fields, password, exposed, out});
    parser.process(app);

    QWidget window;
    window.setWindowTitle(parser.value(title));
    auto *layout = new QFormLayout(&window);
    QList<QLineEdit *> edits;
    const int count = qBound(1, parser.value(fields).toInt(), 20);
    for (int i = 1; i <= count; ++i) {
        auto *edit = new QLineEdit(&window);
        edit->setAccessibleName(QStringLiteral("Field %1").arg(i));
        layout->addRow(QStringLiteral("Field %1:").arg(i), edit);
        edits << edit;
    }
    if (parser.isSet(password)) {
        auto *edit = new QLineEdit(&window);
        edit->setEchoMode(QLineEdit::Password);
        edit->setAccessibleName(QStringLiteral("Password"));
        if (parser.isSet(exposed))
            QObject::connect(edit, &QLineEdit::textChanged, edit, &QWidget::setAccessibleName);
        layout->addRow(QStringLiteral("Password:"), edit);
        edits << edit;
    }
    int enters = 0;
    const QString outFile = parser.value(out);
    auto save = [&] {
        if (outFile.isEmpty())
            return;
        QByteArray data;
        for (QLineEdit *edit : edits)
            data += edit->text().toUtf8() + '\n';
        data += "ENTER " + QByteArray::number(enters) + '\n';
        QSaveFile file(outFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(data);
            file.commit();
        }
    };
    for (QLineEdit *edit : edits) {
        QObject::connect(edit, &QLineEdit::textChanged, save);
        QObject::connect(edit, &QLineEdit::returnPressed, [&] {
            ++enters;
            save();
        });
    }
    save();
    window.resize(420, 60 + 36 * edits.size());
    window.show();
    window.activateWindow();
    edits.first()->setFocus();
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
