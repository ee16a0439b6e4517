// The capture of the application in front in the test desktop: the fixture form's title,
// frame corner and controls (through AT-SPI), the application titles in Z order without the
// program's own windows, and a terminal without an accessibility bridge.
#include "platform/x11/windows.h"
#include "tests/support/targets/target_program.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

using korval::testing::PointerPosition;
using korval::testing::RunTool;
using korval::testing::TargetProgram;
using korval::testing::WaitFor;
namespace x11 = korval::x11;

namespace {

void Type(const QString &text)
{
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                    QStringLiteral("1"), text}));
}

void Key(const QString &key)
{
    ASSERT_TRUE(RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}));
}

TEST(Capture, FixtureFormTitleOrderAndOutline)
{
    auto older = TargetProgram::StartFixtureForm(QStringLiteral("Capture Older"));
    ASSERT_TRUE(older);
    // A window of this program is never an application of the list, even above the others.
    QWidget own;
    own.setWindowTitle(QStringLiteral("Our Own Window"));
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(x11::ActivateWindow(own.winId(), 5000));
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Capture Front"), 3, true);
    ASSERT_TRUE(form);
    own.raise();  // above the form in the stacking order, though not active
    QCoreApplication::processEvents();

    Type(QStringLiteral("Hello World"));
    Key(QStringLiteral("Tab"));
    Type(QStringLiteral("abc zxz def"));
    Key(QStringLiteral("Tab"));
    Key(QStringLiteral("Tab"));
    Type(QStringLiteral("secretpw"));
    ASSERT_EQ(form->WaitForContents("Hello World\nabc zxz def\n\nsecretpw\nENTER 0\n").toStdString(),
              "Hello World\nabc zxz def\n\nsecretpw\nENTER 0\n");

    const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
    EXPECT_EQ(info.ApplicationWhichHasFocus.toStdString(), "CAPTURE FRONT");
    EXPECT_EQ(info.Window, form->Window());
    EXPECT_EQ(info.AllApplicationsRunning.toStdString(), ":APP 1:CAPTURE FRONT:APP 2:CAPTURE OLDER");
    EXPECT_EQ(info.ChildWindowName.toStdString(), "HELLO WORLD");
    // Each control with text gives one line, indented by its depth; the marked field is
    // followed by "FOCUS"; the password is never read.
    EXPECT_NE(info.WindowTreeText.indexOf(QStringLiteral("    <WIN_HELLO WORLD>  \n")), -1)
        << info.WindowTreeText.toStdString();
    EXPECT_NE(info.WindowTreeText.indexOf(QStringLiteral("<WIN_ABC ZXZ DEF>  \nFOCUS\n")), -1)
        << info.WindowTreeText.toStdString();
    EXPECT_NE(info.WindowTreeText.indexOf(QStringLiteral("<WIN_FIELD 1:>  \n")), -1);
    EXPECT_EQ(info.WindowTreeText.indexOf(QStringLiteral("SECRETPW")), -1);
    EXPECT_EQ(info.WindowTreeText.count(QStringLiteral("FOCUS")), 1);
    // The marked field lies inside the window, below its frame corner.
    EXPECT_GT(info.FocusFieldLeft, info.ForegroundLeft);
    EXPECT_GT(info.FocusFieldTop, info.ForegroundTop);

    // The corner is that of the frame, as the single step gives it.
    int left = 0, top = 0;
    EXPECT_EQ(x11::GetForegroundWindowInfo(left, top).toStdString(), "Capture Front");
    EXPECT_EQ(left, info.ForegroundLeft);
    EXPECT_EQ(top, info.ForegroundTop);

    // The focus elsewhere: the field with the marker still gives the position. A key typed
    // there shows in the form's record once the focus is in the first field.
    Key(QStringLiteral("shift+Tab"));
    Key(QStringLiteral("shift+Tab"));
    Key(QStringLiteral("shift+Tab"));
    Key(QStringLiteral("End"));
    Type(QStringLiteral("!"));
    ASSERT_EQ(form->WaitForContents("Hello World!\nabc zxz def\n\nsecretpw\nENTER 0\n").toStdString(),
              "Hello World!\nabc zxz def\n\nsecretpw\nENTER 0\n");
    const x11::CapturedWindowInfo again = x11::CaptureWindowInfo();
    EXPECT_EQ(again.FocusFieldLeft, info.FocusFieldLeft);
    EXPECT_EQ(again.FocusFieldTop, info.FocusFieldTop);
    EXPECT_EQ(again.WindowTreeText.count(QStringLiteral("FOCUS")), 1);
}

TEST(Capture, FocusedFieldWithoutMarkerAndClick)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Capture Focus"), 3);
    ASSERT_TRUE(form);
    Type(QStringLiteral("one"));
    Key(QStringLiteral("Tab"));
    Type(QStringLiteral("two"));
    ASSERT_EQ(form->WaitForContents("one\ntwo\n\nENTER 0\n").toStdString(), "one\ntwo\n\nENTER 0\n");
    const x11::CapturedWindowInfo second = x11::CaptureWindowInfo();
    EXPECT_NE(second.WindowTreeText.indexOf(QStringLiteral("<WIN_TWO>  \nFOCUS\n")), -1)
        << second.WindowTreeText.toStdString();
    Key(QStringLiteral("shift+Tab"));
    // The outline marks the focused field once the form has moved its focus.
    x11::CapturedWindowInfo first;
    EXPECT_TRUE(WaitFor([&] {
        first = x11::CaptureWindowInfo();
        return first.WindowTreeText.indexOf(QStringLiteral("<WIN_ONE>  \nFOCUS\n")) != -1;
    })) << first.WindowTreeText.toStdString();
    EXPECT_EQ(first.FocusFieldLeft, second.FocusFieldLeft);  // one above the other
    EXPECT_LT(first.FocusFieldTop, second.FocusFieldTop);

    // A click into the second field puts the caret there.
    x11::MouseMoveAndClick(second.FocusFieldLeft + 40, second.FocusFieldTop + 5, true);
    EXPECT_TRUE(WaitFor([&] {
        return x11::CaptureWindowInfo().WindowTreeText.indexOf(QStringLiteral("<WIN_TWO>  \nFOCUS\n")) != -1;
    }));
    Key(QStringLiteral("End"));
    Type(QStringLiteral("!"));
    EXPECT_EQ(form->WaitForContents("one\ntwo!\n\nENTER 0\n").toStdString(), "one\ntwo!\n\nENTER 0\n");

    x11::MoveMouseTo(0, 0);
    EXPECT_EQ(PointerPosition(), QPoint(0, 0));
    x11::MouseMoveAndClick(1279, 1023, false);
    EXPECT_EQ(PointerPosition(), QPoint(1279, 1023));
}

TEST(Capture, TerminalGivesTitleAndNoOutline)
{
    auto terminal = TargetProgram::StartRecorder(QStringLiteral("Capture Terminal"));
    ASSERT_TRUE(terminal);
    const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
    EXPECT_EQ(info.ApplicationWhichHasFocus.toStdString(), "CAPTURE TERMINAL");
    EXPECT_TRUE(info.AllApplicationsRunning.startsWith(QStringLiteral(":APP 1:CAPTURE TERMINAL")));
    EXPECT_EQ(info.WindowTreeText.toStdString(), "");
    EXPECT_EQ(info.ChildWindowName.toStdString(), "");
    EXPECT_EQ(info.FocusFieldLeft, 0);
    EXPECT_EQ(info.FocusFieldTop, 0);
    EXPECT_TRUE(info.IsTerminal);  // by its window class
}

// A terminal is known for what it is, never by its title: xterm (window class) and
// LXTerminal (window class, and the accessible role of its terminal) whatever they are
// titled, and no other window however it is titled, nor one whose focus is in an editor
// beside a terminal pane.
TEST(Capture, TerminalsAreKnownByClassAndRoleNotByTitle)
{
    {
        auto xterm = TargetProgram::StartRecorder(QStringLiteral("Quarterly figures"));
        ASSERT_TRUE(xterm);
        EXPECT_TRUE(x11::CaptureWindowInfo().IsTerminal);
        EXPECT_TRUE(x11::WindowClass(xterm->Window()).contains(QStringLiteral("XTerm")));
    }
    {
        auto notes = TargetProgram::StartNotesWindow(QStringLiteral("user@host: ~"), QStringLiteral("Meeting notes"),
                                                     QStringLiteral("none"));
        ASSERT_TRUE(notes);
        const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
        EXPECT_EQ(info.ApplicationWhichHasFocus.toStdString(), "USER@HOST: ~");
        EXPECT_FALSE(info.IsTerminal);
    }
    {
        // A terminal screen of a program whose class is none the table knows.
        auto screen = TargetProgram::StartNotesWindow(QStringLiteral("Notes"), QStringLiteral("$ "),
                                                      QStringLiteral("none"), QString(), true);
        ASSERT_TRUE(screen);
        EXPECT_FALSE(x11::IsTerminalClass(x11::WindowClass(screen->Window()).value(1)));
        EXPECT_TRUE(x11::CaptureWindowInfo().IsTerminal);
    }
    {
        // An editor with a terminal pane (whose pseudo-terminal its process holds), the focus
        // in the editor: the role of a control that has no focus, and the pseudo-terminal,
        // make no terminal of it.
        auto editor = TargetProgram::StartNotesWindow(QStringLiteral("Editor"), QStringLiteral("int main()"),
                                                      QStringLiteral("none"), QString(), false, true);
        ASSERT_TRUE(editor);
        const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
        EXPECT_FALSE(info.IsTerminal);
        EXPECT_TRUE(info.FocusOnTextArea);
    }
    EXPECT_TRUE(x11::IsTerminalClass(QStringLiteral("Lxterminal")));
    EXPECT_TRUE(x11::IsTerminalClass(QStringLiteral("gnome-terminal-server")));
    EXPECT_FALSE(x11::IsTerminalClass(QStringLiteral("korval_notes_window")));
    EXPECT_FALSE(x11::IsTerminalClass(QString()));
}

// Only controls that are showing count, and an empty box is no control with text: a notes
// window gives the same outline, the same child window and the same focus without a search
// box, with an empty one above its text and with a hidden one (holding words).
TEST(Capture, ANotesWindowReadsTheSameWithOrWithoutAnEmptyOrHiddenSearchBox)
{
    struct Case {
        const char *search;
        const char *searchText;
    };
    std::vector<x11::CapturedWindowInfo> infos;
    for (const Case &c : {Case{"none", ""}, Case{"shown", ""}, Case{"hidden", "Hidden words"}}) {
        SCOPED_TRACE(c.search);
        auto notes = TargetProgram::StartNotesWindow(QStringLiteral("Korval Notes"), QStringLiteral("Meeting notes"),
                                                     QString::fromLatin1(c.search), QString::fromLatin1(c.searchText));
        ASSERT_TRUE(notes);
        infos.push_back(x11::CaptureWindowInfo());
        const x11::CapturedWindowInfo &info = infos.back();
        EXPECT_EQ(info.ChildWindowName.toStdString(), "MEETING NOTES") << info.WindowTreeText.toStdString();
        EXPECT_TRUE(info.FocusOnTextArea);
        EXPECT_FALSE(info.FocusOnEntryLine);
        EXPECT_FALSE(info.IsTerminal);
        for (const QString &text : {info.WindowTreeText, info.ChildWindowName, info.FirstWindowText}) {
            EXPECT_EQ(text.indexOf(QStringLiteral("ENTRY FIELD")), -1) << text.toStdString();
            EXPECT_EQ(text.indexOf(QStringLiteral("HIDDEN WORDS")), -1) << text.toStdString();
        }
    }
    ASSERT_EQ(infos.size(), 3u);
    for (size_t i = 1; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].WindowTreeText.toStdString(), infos[0].WindowTreeText.toStdString()) << i;
        EXPECT_EQ(infos[i].ChildWindowName, infos[0].ChildWindowName) << i;
        EXPECT_EQ(infos[i].FirstWindowText, infos[0].FirstWindowText) << i;
    }
}

// The focus in an empty one-line box of a form gives the entry-field line (with its "FOCUS"
// line) in the box's place, and no control takes it as its text.
TEST(Capture, AFocusedEmptyBoxGivesTheEntryFieldLine)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Capture Empty Form"), 3);
    ASSERT_TRUE(form);
    ASSERT_TRUE(korval::testing::WaitFor([] { return x11::CaptureWindowInfo().FocusOnEntryLine; }, 5000));
    const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
    EXPECT_EQ(info.WindowTreeText.count(QStringLiteral("<WIN_ENTRY FIELD>  \nFOCUS\n")), 1)
        << info.WindowTreeText.toStdString();
    EXPECT_EQ(info.ChildWindowName.toStdString(), "");
    EXPECT_EQ(info.FirstWindowText.indexOf(QStringLiteral("ENTRY FIELD")), -1);
    EXPECT_FALSE(info.FocusOnTextArea);
    EXPECT_GT(info.FocusFieldTop, info.ForegroundTop);
}

// Whatever a password field shows the accessibility bus, neither its contents nor a name
// that its application gives it from them: the text is nowhere in the capture.
TEST(Capture, APasswordFieldIsNeverReadEvenWhenItsNameHoldsTheText)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Capture Secret Form"), 1, true, true);
    ASSERT_TRUE(form);
    Type(QStringLiteral("Alice"));
    Key(QStringLiteral("Tab"));
    Type(QStringLiteral("Zq7secretpw"));
    ASSERT_EQ(form->WaitForContents("Alice\nZq7secretpw\nENTER 0\n").toStdString(), "Alice\nZq7secretpw\nENTER 0\n");
    const x11::CapturedWindowInfo info = x11::CaptureWindowInfo();
    EXPECT_NE(info.WindowTreeText.indexOf(QStringLiteral("<WIN_ALICE>")), -1) << info.WindowTreeText.toStdString();
    for (const QString &text : {info.ApplicationWhichHasFocus, info.AllApplicationsRunning, info.WindowTreeText,
                                info.ChildWindowName, info.FirstWindowText})
        EXPECT_EQ(text.indexOf(QStringLiteral("ZQ7SECRETPW")), -1) << text.toStdString();
    // Nor is it the field that has the focus: no position, no entry-field line for it.
    EXPECT_EQ(info.FocusFieldLeft, 0);
    EXPECT_FALSE(info.FocusOnEntryLine);
}

TEST(Capture, BudgetCutsALargeOutlineShort)
{
    auto form = TargetProgram::StartFixtureForm(QStringLiteral("Capture Large"), 20);
    ASSERT_TRUE(form);
    x11::CaptureLimits limits;
    limits.maxControls = 6;
    const x11::CapturedWindowInfo small = x11::CaptureWindowInfo(limits);
    EXPECT_EQ(small.ApplicationWhichHasFocus.toStdString(), "CAPTURE LARGE");
    const x11::CapturedWindowInfo full = x11::CaptureWindowInfo();
    EXPECT_LT(small.WindowTreeText.count(u'\n'), full.WindowTreeText.count(u'\n'));
    EXPECT_NE(full.WindowTreeText.indexOf(QStringLiteral("<WIN_FIELD 20:>")), -1);
}

} // namespace
