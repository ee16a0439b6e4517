// The synthetic click that brings the program's own window to the front: a real click when
// the box is uncovered, otherwise a pointer move and the window manager's activation.
#include "common/clicker.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace x11 = korval::x11;
using korval::testing::PointerPosition;
using korval::testing::TargetProgram;

namespace {

class ClickCounter : public QFrame {
public:
    using QFrame::QFrame;
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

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
};

TEST_F(ClickPictureBox, ClickBringsOwnWindowToTheFront)
{
    ShowWindow(QStringLiteral("Clicker Own"), 100, 100);
    ASSERT_TRUE(x11::ActivateWindow(window.winId(), 5000));
    Settle();
    // Another application in front, not covering the box.
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Clicker Other"));
    ASSERT_TRUE(form);
    ASSERT_NE(x11::ActiveWindow(), window.winId());

    korval::ClickPictureBox(box, true);
    Settle();
    EXPECT_EQ(x11::ActiveWindow(), window.winId());
    EXPECT_FALSE(box->isVisible());
    const QPoint centre = box->mapToGlobal(QPoint(box->width() / 2, box->height() / 2));
    EXPECT_EQ(PointerPosition(), centre);
}

TEST_F(ClickPictureBox, CoveredBoxOnlyMovesAndActivates)
{
    ShowWindow(QStringLiteral("Clicker Covered"), 40, 40);
    ASSERT_TRUE(x11::ActivateWindow(window.winId(), 5000));
    Settle();
    // The recorder's terminal lies over the window's top-left part, box included.
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Clicker Cover"));
    ASSERT_TRUE(terminal);
    Settle();
    const QPoint centre = box->mapToGlobal(QPoint(box->width() / 2, box->height() / 2));
    ASSERT_EQ(x11::WindowAtPoint(centre.x(), centre.y()), terminal->Window());

    korval::ClickPictureBox(box, true);
    Settle();
    EXPECT_EQ(x11::ActiveWindow(), window.winId());
    EXPECT_EQ(PointerPosition(), centre);
    EXPECT_EQ(terminal->Contents(), QByteArray());  // nothing reached the terminal
}

} // namespace
