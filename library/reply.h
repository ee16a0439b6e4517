// Small text routines of the library's reply reading and data texts.
#pragma once

#include <QString>

namespace korval::library {

// The characters before the N-th occurrence of the one-character separator (earlier
// separators included); the whole text when there are fewer, when N < 1 or when the
// separator is not exactly one character.
QString LeftOfNthSeparator(const QString &text, const QString &separator, int n);

// The characters after the last occurrence of the character; the whole text when it does not
// occur; "" when the text ends with it.
QString GetAfterLast(const QString &text, QChar character);

// The text without its leading and trailing blanks (spaces only: tabs and line ends stay).
QString TrimBlanks(const QString &text);

// One line of a reply the library writes itself: start tag, value, end tag, CR LF.
QString TagLine(const char *name, const QString &value);

// Occurrences of `what`, overlapping ones included. Case-sensitive; an empty `what` gives 0.
int CountOccurrences(const QString &text, const QString &what);

} // namespace korval::library
