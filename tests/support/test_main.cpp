// The main of every test program. A Qt application object lives for the whole run, so that
// widgets, timers and nested event loops work in the tests. Listing the tests needs none.
// A unit test program (KORVAL_TEST_X11=0, as CTest runs it) never reaches a desktop, also when
// it runs inside the test desktop: it drops DISPLAY and WAYLAND_DISPLAY for itself and every
// program it starts, and uses Qt's offscreen platform.
// In a sanitizer build the programs a test starts write their sanitizer reports into a folder
// of the run rather than to a standard error the test may never show, and every report there
// fails the run.
#include "tests/support/offscreen_screen.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

#if defined(__SANITIZE_ADDRESS__)
class SanitizerReports : public ::testing::Environment {
public:
    void SetUp() override
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/korval-sanitizer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = QFile::decodeName(pattern);
        // The test program itself read its options at its start: only its children log here.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            QByteArray options = qgetenv(name);
            if (!options.isEmpty())
                options += ':';
            qputenv(name, options + "log_path=" + pattern + "/report");
        }
    }
    void TearDown() override
    {
        QDir dir(dir_);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            QByteArray text;
            if (file.open(QIODevice::ReadOnly))
                text = file.read(64 * 1024);
            ADD_FAILURE() << "a program the test started reported (" << name.toStdString() << "):\n"
                          << text.toStdString();
        }
        dir.removeRecursively();
    }

private:
    QString dir_;
};
#endif

} // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    // --qt-scale-factor=F runs the program's windows at that scale (Qt reads it before the
    // application object exists).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--qt-scale-factor=", 18) == 0)
            qputenv("QT_SCALE_FACTOR", QByteArray(argv[i] + 18));
    // --qt-screen=WxH gives the offscreen platform a screen of that size.
    int screenWidth = 0, screenHeight = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--qt-screen=", 12) == 0 &&
            !korval::testing::ParseScreenSize(argv[i] + 12, screenWidth, screenHeight)) {
            std::fprintf(stderr, "not a screen size: %s\n", argv[i] + 12);
            return 2;
        }
    QTemporaryFile screenConfig;
    if (qgetenv("KORVAL_TEST_X11") == "0") {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (screenWidth > 0 && !korval::testing::UseOffscreenScreen(screenWidth, screenHeight, screenConfig)) {
            std::fprintf(stderr, "the offscreen screen's configuration could not be written\n");
            return 2;
        }
    } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(__SANITIZE_ADDRESS__)
    ::testing::AddGlobalTestEnvironment(new SanitizerReports);
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
