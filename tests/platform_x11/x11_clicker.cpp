// The synthetic click that brings the program's own window to the front: a real click when
// the box is uncovered, otherwise a pointer move and the window manager's activation.
#include "common/clicker.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QFrame>
#include <QMouseEvent>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace x11 = korval::x11;
using korval::testing::PointerPosition;
using korval::testing::TargetProgram;
using korval::testing::WaitFor;

namespace {

class ClickCounter : public QFrame {
public:
    using QFrame::QFrame;
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

// A window of this program with a hidden click box near its top-left corner.
class ClickPictureBox : public ::testing::Test {
protected:
    QWidget window;
    ClickCounter *box = new ClickCounter(&window);

    void ShowWindow(const QString &title, int left, int top)
    {
        window.setWindowTitle(title);
        window.setGeometry(left, top, 300, 200);
        box->setGeometry(20, 30, 40, 20);
        box->hide();
        window.show();
    }
    // The window is the active one, and this program has heard so.
    bool WindowActive() { return x11::ActiveWindow() == window.winId() && window.isActiveWindow(); }
    // The window is active and where this program places it is where the X server has it, so
    // that the box's centre in screen pixels is right.
    bool WindowActiveInPlace()
    {
        if (!WindowActive())
            return false;
        QProcess probe;
        probe.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
        if (!probe.waitForFinished(5000))
            return false;
        const QString info = QString::fromLatin1(probe.readAllStandardOutput());
        const QPoint corner = window.mapToGlobal(QPoint(0, 0));
        return info.contains(QStringLiteral("Absolute upper-left X:  %1\n").arg(corner.x())) &&
               info.contains(QStringLiteral("Absolute upper-left Y:  %1\n").arg(corner.y()));
    }
    QPoint BoxCentre() const { return box->mapToGlobal(QPoint(box->width() / 2, box->height() / 2)); }
};

TEST_F(ClickPictureBox, ClickBringsOwnWindowToTheFront)
{
    ShowWindow(QStringLiteral("Clicker Own"), 100, 100);
    ASSERT_TRUE(x11::ActivateWindow(window.winId(), 5000));
    ASSERT_TRUE(WaitFor([this] { return WindowActiveInPlace(); }, 5000));
    // Another application in front, not covering the box.
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Clicker Other"));
    ASSERT_TRUE(form);
    ASSERT_NE(x11::ActiveWindow(), window.winId());

    korval::ClickPictureBox(box, true);
    EXPECT_TRUE(WaitFor([this] { return WindowActive(); }, 5000));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(PointerPosition(), BoxCentre());
}

TEST_F(ClickPictureBox, CoveredBoxOnlyMovesAndActivates)
{
    ShowWindow(QStringLiteral("Clicker Covered"), 40, 40);
    ASSERT_TRUE(x11::ActivateWindow(window.winId(), 5000));
    ASSERT_TRUE(WaitFor([this] { return WindowActiveInPlace(); }, 5000));
    // The recorder's terminal lies over the window's top-left part, box included.
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Clicker Cover"));
    ASSERT_TRUE(terminal);
    const QPoint centre = BoxCentre();
    ASSERT_TRUE(WaitFor([&] { return x11::WindowAtPoint(centre.x(), centre.y()) == terminal->Window(); }, 5000));

    korval::ClickPictureBox(box, true);
    EXPECT_TRUE(WaitFor([this] { return WindowActive(); }, 5000));
    EXPECT_EQ(PointerPosition(), centre);
    EXPECT_EQ(terminal->Contents(), QByteArray());  // nothing reached the terminal
}

} // namespace
