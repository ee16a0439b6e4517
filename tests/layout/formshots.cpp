// Renders every form and dialog of the main program and the library (as the layout test
// walks them) to PNG files in the folder given, for a person to look at; the layout problems
// found are printed beside the file names.
#include "tests/layout/formwalk.h"
#include "tests/layout/layoutcheck.h"
#include "tests/support/offscreen_screen.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The offscreen platform shows the forms on a 1280x800 screen, as the layout test does.
    QTemporaryFile screenConfig;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !korval::testing::UseOffscreenScreen(1280, 800, screenConfig)) {
        std::fprintf(stderr, "the offscreen screen's configuration could not be written\n");
        return 1;
    }
    QApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make the folder %s\n", argv[1]);
        return 1;
    }
    int written = 0, unreadable = 0;
    QString error;
    korval::testing::WindowSizes sizes;
    const bool walked = korval::testing::WalkForms([&](const QString &name, QWidget *window,
                                                       const korval::testing::BoxRoles &boxes) {
        const QString file = folder.filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return;
        }
        ++written;
        const QStringList problems = korval::testing::LayoutProblems(window, boxes) + sizes.Changes(window, name);
        std::printf("%s%s\n", qPrintable(file), problems.isEmpty() ? "" : "  (cannot be read whole)");
        for (const QString &p : problems)
            std::printf("    %s\n", qPrintable(p));
        if (!problems.isEmpty())
            ++unreadable;
    }, &error);
    if (!walked)
        std::fprintf(stderr, "stopped: %s\n", qPrintable(error));
    std::printf("%d forms in %s, %d of them with layout problems\n", written, qPrintable(folder.path()), unreadable);
    return walked ? 0 : 1;
}
