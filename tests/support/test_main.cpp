// The main of every test program. A Qt application object lives for the whole run, so that
// widgets, timers and nested event loops work in the tests. Listing the tests needs none.
// A unit test program (KORVAL_TEST_X11=0, as CTest runs it) never reaches a desktop, also when
// it runs inside the test desktop: it drops DISPLAY and WAYLAND_DISPLAY for itself and every
// program it starts, and uses Qt's offscreen platform.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    if (qgetenv("KORVAL_TEST_X11") == "0") {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
