// The synthetic click that brings the program's own window to the front: a real click when
// the box is uncovered, otherwise a pointer move and the window manager's activation.
#include "common/clicker.h"
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace x11 = korval::x11;
using korval::testing::TargetProgram;

namespace {

class ClickCounter : public QFrame {
public:
    using QFrame::QFrame;
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
};

QPoint PointerPosition()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    p.waitForFinished(5000);
    QPoint pos;
    for (const QString &line : QString::fromLatin1(p.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("X=")))
            pos.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y=")))
            pos.setY(line.mid(2).toInt());
    }
    return pos;
}

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

TEST(ClickPictureBox, ClickBringsOwnWindowToTheFront)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Clicker Own"));
    window.setGeometry(100, 100, 300, 200);
    auto *box = new ClickCounter(&window);
    box->setGeometry(20, 30, 40, 20);
    box->hide();
    window.show();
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

TEST(ClickPictureBox, CoveredBoxOnlyMovesAndActivates)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Clicker Covered"));
    window.setGeometry(40, 40, 300, 200);
    auto *box = new ClickCounter(&window);
    box->setGeometry(20, 30, 40, 20);
    box->hide();
    window.show();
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
