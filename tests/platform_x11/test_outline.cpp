// The outline of the window in front, built from a tree of controls as the accessibility walk
// reads it: the outline lines, the child window (the first bordered control with text), the
// tagged texts of the borderless controls within it, and the marked or focused field.
#include "platform/x11/outline.h"

#include <gtest/gtest.h>

using korval::x11::detail::BuildOutline;
using korval::x11::detail::Outline;
using korval::x11::detail::OutlineControl;
using korval::x11::detail::TrimBlanks;

namespace {

OutlineControl Control(const QString &text, bool bordered, std::vector<OutlineControl> children = {})
{
    OutlineControl c;
    c.text = text;
    c.bordered = bordered;
    c.children = std::move(children);
    return c;
}

OutlineControl At(OutlineControl c, int left, int top, bool focusedField = false)
{
    c.hasCorner = true;
    c.left = left;
    c.top = top;
    c.focusedField = focusedField;
    return c;
}

OutlineControl Window(std::vector<OutlineControl> children)
{
    return Control(QStringLiteral("The window itself gives no line"), true, std::move(children));
}

TEST(Outline, ChildWindowIsTheFirstBorderedDepthFirstAndTagsOnlyItsBorderlessControls)
{
    const OutlineControl window = Window({
        Control({}, false, {Control(QStringLiteral("Name"), true,
                                    {Control(QStringLiteral("Label"), false,
                                             {Control(QStringLiteral("Inner"), false)}),
                                     Control(QStringLiteral("Nested box"), true,
                                             {Control(QStringLiteral("Deep"), false)})})}),
        Control(QStringLiteral("After"), false),
        Control(QStringLiteral("Other"), true, {Control(QStringLiteral("Lost"), false)}),
    });
    const Outline o = BuildOutline(window);
    EXPECT_EQ(o.tree.toStdString(),
              "          <WIN_Name>  \n"
              "             <WIN_Label>  \n"
              "                <WIN_Inner>  \n"
              "             <WIN_Nested box>  \n"
              "                <WIN_Deep>  \n"
              "       <WIN_After>  \n"
              "       <WIN_Other>  \n"
              "          <WIN_Lost>  \n");
    EXPECT_EQ(o.childWindowName.toStdString(), "Name");
    // Opening tags with four blanks after the indent, closing tags with none; a bordered
    // control within the child window adds no tags, its borderless ones do; the controls after
    // the child window and those of the second bordered one add nothing.
    EXPECT_EQ(o.firstWindowText.toStdString(),
              "             <WIN_Label>\n"
              "                <WIN_Inner>\n"
              "            </WIN_Inner>\n"
              "         </WIN_Label>\n"
              "                <WIN_Deep>\n"
              "            </WIN_Deep>\n");
    EXPECT_FALSE(o.haveField);
    EXPECT_EQ(o.fieldLeft, 0);
    EXPECT_EQ(o.fieldTop, 0);
}

TEST(Outline, OnlyBorderlessControlsGiveAFullOutlineButNoChildWindow)
{
    const Outline o = BuildOutline(Window({Control(QStringLiteral("One"), false,
                                                   {Control(QStringLiteral("Two"), false)}),
                                           Control(QStringLiteral("Three"), false)}));
    EXPECT_EQ(o.tree.toStdString(), "       <WIN_One>  \n          <WIN_Two>  \n       <WIN_Three>  \n");
    EXPECT_EQ(o.childWindowName, QString());
    EXPECT_EQ(o.firstWindowText, QString());
}

TEST(Outline, TheMarkerInAnyCaseGivesTheFocusLineAndThePositionBeforeTheFocusedField)
{
    const OutlineControl focused = At(Control(QStringLiteral("typed here"), true), 5, 6, true);
    const Outline o = BuildOutline(Window({focused,
                                           At(Control(QStringLiteral("abc zxz def"), true), 40, 50),
                                           Control(QStringLiteral("Label"), false)}));
    EXPECT_EQ(o.tree.toStdString(),
              "       <WIN_typed here>  \n"
              "       <WIN_abc zxz def>  \nFOCUS\n"
              "       <WIN_Label>  \n");
    EXPECT_TRUE(o.haveField);
    EXPECT_EQ(o.fieldLeft, 40);
    EXPECT_EQ(o.fieldTop, 50);
}

TEST(Outline, WithoutTheMarkerOnlyAFocusedFieldStandsInForIt)
{
    // A focused button (no field) gives neither the line nor the position.
    OutlineControl button = At(Control(QStringLiteral("OK"), false), 1, 2);
    const Outline none = BuildOutline(Window({button, Control(QStringLiteral("Town"), true)}));
    EXPECT_EQ(none.tree.count(QStringLiteral("FOCUS")), 0);
    EXPECT_FALSE(none.haveField);

    const Outline field = BuildOutline(Window({button, Control(QStringLiteral("Town"), true),
                                               At(Control(QStringLiteral("Leeds"), true), 70, 80, true)}));
    EXPECT_EQ(field.tree.toStdString(),
              "       <WIN_OK>  \n"
              "       <WIN_Town>  \n"
              "       <WIN_Leeds>  \nFOCUS\n");
    EXPECT_TRUE(field.haveField);
    EXPECT_EQ(field.fieldLeft, 70);
    EXPECT_EQ(field.fieldTop, 80);

    // An empty focused field gives the position, but has no line to mark.
    const Outline empty = BuildOutline(Window({At(Control({}, true), 9, 8, true)}));
    EXPECT_EQ(empty.tree, QString());
    EXPECT_TRUE(empty.haveField);
    EXPECT_EQ(empty.fieldLeft, 9);
}

OutlineControl Entry(const QString &text, bool focused, int left = 0, int top = 0)
{
    OutlineControl c = At(Control(text, true), left, top, focused);
    c.entryLine = true;
    return c;
}

OutlineControl TextArea(const QString &text, bool focused)
{
    OutlineControl c = At(Control(text, true), 3, 4, focused);
    c.textArea = true;
    return c;
}

TEST(Outline, TheEntryFieldLineMarksAFocusedOneLineEntryAndNoControlTakesItsText)
{
    // An empty search box above a notes area that has the focus: the box gives no line, the
    // notes area is the child window, and nothing says "Entry field".
    const Outline notes = BuildOutline(Window({Entry({}, false), TextArea(QStringLiteral("Notes"), true),
                                               Control(QStringLiteral("Label"), false)}));
    EXPECT_EQ(notes.tree.toStdString(), "       <WIN_Notes>  \nFOCUS\n       <WIN_Label>  \n");
    EXPECT_EQ(notes.childWindowName.toStdString(), "Notes");
    EXPECT_FALSE(notes.focusOnEntryLine);
    EXPECT_TRUE(notes.focusOnTextArea);

    // The focus in the empty first box of a form: the entry-field line and its "FOCUS" line
    // in the box's place; the child window is the first box with text, as without the line.
    const Outline form = BuildOutline(Window({Control(QStringLiteral("Form"), false,
                                                      {Entry({}, true, 20, 30),
                                                       Entry(QStringLiteral("Leeds"), false)})}));
    EXPECT_EQ(form.tree.toStdString(),
              "       <WIN_Form>  \n"
              "          <WIN_Entry field>  \nFOCUS\n"
              "          <WIN_Leeds>  \n");
    EXPECT_EQ(form.childWindowName.toStdString(), "Leeds");
    EXPECT_EQ(form.firstWindowText, QString());
    EXPECT_TRUE(form.focusOnEntryLine);
    EXPECT_FALSE(form.focusOnTextArea);
    EXPECT_TRUE(form.haveField);
    EXPECT_EQ(form.fieldLeft, 20);
    EXPECT_EQ(form.fieldTop, 30);

    // A focused box with text keeps its line and "FOCUS"; the entry-field line follows.
    const Outline filled = BuildOutline(Window({Entry(QStringLiteral("Flat 5"), true, 1, 1), Entry({}, false)}));
    EXPECT_EQ(filled.tree.toStdString(), "       <WIN_Flat 5>  \nFOCUS\n       <WIN_Entry field>  \n");
    EXPECT_EQ(filled.childWindowName.toStdString(), "Flat 5");
    EXPECT_TRUE(filled.focusOnEntryLine);

    // Only the first focused field counts; a marked box takes the "FOCUS" line.
    const Outline marked = BuildOutline(Window({Entry({}, true, 1, 1), Entry(QStringLiteral("zxz"), false, 7, 8)}));
    EXPECT_EQ(marked.tree.toStdString(), "       <WIN_Entry field>  \n       <WIN_zxz>  \nFOCUS\n");
    EXPECT_EQ(marked.fieldLeft, 7);
}

TEST(Outline, TrimmingTakesBlanksOnly)
{
    EXPECT_EQ(TrimBlanks(QStringLiteral("  \tNotepad - a.txt\t  ")).toStdString(), "\tNotepad - a.txt\t");
    EXPECT_EQ(TrimBlanks(QStringLiteral("   <WIN_X>\n  ")).toStdString(), "<WIN_X>\n");
    EXPECT_EQ(TrimBlanks(QStringLiteral("    ")), QString());
}

} // namespace
