#include "platform/x11/outline.h"

#include "platform/x11/windows.h"

namespace korval::x11::detail {

namespace {

// Stands in the outline for the "FOCUS" line of the focused field until the walk knows
// whether some control shows the marker (a noncharacter, never in a control's text).
const QString kFocusPlaceholder = QString(QChar(0xFDD0)) + QStringLiteral("\n");

struct Builder {
    Outline out;
    bool haveChildWindow = false;
    bool foundMarker = false;
    int markerLeft = 0, markerTop = 0;
    bool foundFocus = false;
    int focusLeft = 0, focusTop = 0;
    bool foundFocusedField = false;

    void Visit(const OutlineControl &c, int level, bool withinBordered)
    {
        bool withinHere = withinBordered;
        const bool hasText = level >= 1 && !c.text.isEmpty();
        bool isFocusField = false;
        bool firstFocusedField = false;
        if (level >= 1 && c.focusedField && !foundFocusedField) {
            foundFocusedField = firstFocusedField = true;
            out.focusOnEntryLine = c.entryLine;
            out.focusOnTextArea = c.textArea && !c.entryLine;
        }
        if (level >= 1 && c.focusedField && !foundFocus && c.hasCorner) {
            foundFocus = isFocusField = true;
            focusLeft = c.left;
            focusTop = c.top;
        }
        const QString indent(3 * level, u' ');
        const bool entryMarker = firstFocusedField && c.entryLine;
        if (entryMarker && !hasText) {
            out.tree += EntryFieldMarkerLine(level);
            if (isFocusField)
                out.tree += kFocusPlaceholder;
        }
        if (hasText) {
            out.tree += indent + QStringLiteral("    <WIN_") + c.text + QStringLiteral(">  \n");
            if (c.text.toUpper().contains(QLatin1String("ZXZ"))) {
                foundMarker = true;
                markerLeft = c.hasCorner ? c.left : 0;
                markerTop = c.hasCorner ? c.top : 0;
                out.tree += QStringLiteral("FOCUS\n");
            } else if (isFocusField) {
                out.tree += kFocusPlaceholder;
            }
            if (entryMarker)
                out.tree += EntryFieldMarkerLine(level);
            if (c.bordered) {
                if (!haveChildWindow) {
                    out.childWindowName = c.text;
                    haveChildWindow = true;
                    withinHere = true;
                }
            } else if (withinBordered) {
                out.firstWindowText += indent + QStringLiteral("    <WIN_") + c.text + QStringLiteral(">\n");
            }
        }
        for (const OutlineControl &child : c.children)
            Visit(child, level + 1, withinHere);
        if (hasText && withinBordered && !c.bordered)
            out.firstWindowText += indent + QStringLiteral("</WIN_") + c.text + QStringLiteral(">\n");
    }
};

} // namespace

Outline BuildOutline(const OutlineControl &window)
{
    Builder b;
    b.Visit(window, 0, false);
    // The focused field stands in for the marked one only when no control shows the marker.
    b.out.tree.replace(kFocusPlaceholder, b.foundMarker ? QString() : QStringLiteral("FOCUS\n"));
    if (b.foundMarker) {
        b.out.haveField = true;
        b.out.fieldLeft = b.markerLeft;
        b.out.fieldTop = b.markerTop;
    } else if (b.foundFocus) {
        b.out.haveField = true;
        b.out.fieldLeft = b.focusLeft;
        b.out.fieldTop = b.focusTop;
    }
    return b.out;
}

QString EntryFieldMarkerLine(int level)
{
    return QString(3 * level, u' ') + QStringLiteral("    <WIN_") + EntryFieldText + QStringLiteral(">  \n");
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace korval::x11::detail
