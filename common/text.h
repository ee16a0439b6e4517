// Text and field utilities: every reply, settings file and command text of the system is
// taken apart with these small routines instead of a parser. Searches are exact and
// case-sensitive; several routines consume the caller's text (in/out arguments).
#pragma once

#include <QString>

namespace korval {

// The text between the first `startTag` and the next `endTag` after it. An empty text gives ""
// (no default, nothing removed). With `remove`, the text loses everything through the end tag
// (all of it when the end tag is missing). An absent start tag leaves the text unchanged.
// An empty value gives `defaultValue` when that is not empty.
QString GetBetweenTags(const QString &startTag, QString &text, const QString &endTag,
                       bool remove = false, const QString &defaultValue = QString());

// The same on a text that is not consumed.
QString GetBetweenTags(const QString &startTag, const QString &text, const QString &endTag);

// The field before the first `delimiter`; "" and the text unchanged when there is none.
// With `remove` the text loses the field and the one character after it.
QString GetField(QString &text, bool remove, const QString &delimiter);

// The first `width` characters, filled with `pad` once for each missing character.
QString PadRight(const QString &text, int width, const QString &pad = QStringLiteral(" "));

// A control character: C0 (below U+0020), DEL (U+007F) or C1 (U+0080 to U+009F). Address
// values never keep one: typed, it would press a key (DEL the Delete key) or end a line.
bool IsControlCharacter(char32_t cp);
// The text with every control character replaced by a blank.
QString BlankControlChars(const QString &text);
// True when the text holds a control character.
bool HasControlChars(const QString &text);

// The text without control characters.
QString RemoveControlChars(const QString &text);

// The text without its trailing run of characters with a code of 32 or less.
QString TrimTrailingBlanks(const QString &text);

// Flattens a text for one log line: trailing blanks cut, CR becomes ",", other control
// characters a blank, blanks trimmed, one trailing "," dropped. Also left in `text`.
QString MakeOneLine(QString &text);
QString OneLine(const QString &text);  // the same on a copy

// Finds a number in a text such as a version reply ("Version 1,234.5 beta" gives "1234.5").
// `startPos` and `endPos` are 1-based positions written back; callers pass 0 and 0.
QString GetNumberFromText(const QString &text, int &startPos, int &endPos, bool keepScanning);

// The number at the start of a text, as the system reads numbers everywhere ("2.5x" gives 2.5,
// "1e3" 1000, "abc" 0); blanks, tabs and line ends before it are skipped. A number too large
// for a double gives the largest one.
double LeadingNumber(const QString &text);

// Upper case without regard to the user's locale, the same for every caller.
QString UpperInvariant(const QString &text);

// A number as text in the C locale ("." as decimal point), in its shortest form of plain
// decimal digits ("2.5", "100000", "0.0001").
QString NumberText(double value);

// Windows-1252 code of a character, or -1 when it has none.
int Cp1252Code(QChar c);
// The character of a Windows-1252 code (0 to 255); undefined codes map to U+FFFD.
QChar Cp1252Char(int code);

// Bytes as Windows-1252 text, one character per byte.
QString DecodeCp1252(const QByteArray &bytes);
// Bytes as UTF-8 text, or as Windows-1252 when they are not valid UTF-8.
QString DecodeUtf8OrCp1252(const QByteArray &bytes);
// A web reply body as text: by the charset its Content-Type declares (UTF-8; Windows-1252 for
// ISO-8859-1, ASCII and Windows-1252); with none or an unknown one, UTF-8, or Windows-1252 when
// the bytes are not valid UTF-8 (DecodeUtf8OrCp1252).
QString DecodeReplyText(const QByteArray &body, const QByteArray &contentType);

// A text offered on the clipboard with the line ends of this desktop: every CR LF and every
// CR alone becomes LF.
QString DesktopLineEnds(const QString &text);

} // namespace korval
