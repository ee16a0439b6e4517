// The text rules of the definitions editor, apart from its window: the display and stored
// forms of key texts, the removal of commas, the field rows, the method and option names, the
// template shown for a definition without groups, and the renumbering of a button's play order.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace korval {

// Key texts as the editor shows them: "+", "^", "%" become "{shift}", "{ctrl}", "{alt}".
// The argument is changed and also returned.
QString ReplaceSymbols(QString &text);
// Key texts as the Def stores them: "{shift}", "{ctrl}", "{alt}" (any letter case) become
// "+", "^", "%". The argument is changed and also returned.
QString ReplaceSymbols2(QString &text);
// A value as the comma-separated Def and WindowDef can hold it: without "," (a comma to be
// typed is written "{comma}") and without line breaks or other control characters, which the
// line-based definitions file would lose.
QString CleanText(const QString &value);

// The field rows: rows 0 to 7 are button 1 (COMPANY to COUNTRY), rows 8 to 15 button 2
// (COUNTRY back to COMPANY), so rows r and 15 - r share a field name.
inline constexpr int FieldRowCount = 16;
QString GetFieldName(int row);          // "" outside 0 to 15
int GetFieldNumber(const QString &name);   // row of button 1, -1 for another name
int GetFieldNumber2(const QString &name);  // row of button 2, -1 for another name
QString FieldRowLabel(int row);         // "* Company:", "Line 1:" ...

// The play-back method of Def field 3: the code shown for a text and the text for a code.
QStringList MethodTexts();              // in the order of the editor's list
int MethodCodeFromText(const QString &text);   // 1 for a text not listed
QString MethodTextFromCode(const QString &code);  // "Each Key" for a code not listed

// The line rearrangement of Def field 8: the list texts ("" first) and their digits.
QStringList RearrangementTexts();
QString RearrangementDigit(const QString &text);  // "2" to "6"; "" for "" or another text
QString RearrangementText(const QString &digit);

// The texts of the key lists.
QStringList PlayOrderTexts();       // "Not Used", "1" to "8"
QStringList BeforeKeyTexts();
QStringList AfterKeyTexts();
QStringList PadTexts();
inline const QString NotUsedText = QStringLiteral("Not Used");

// The groups shown when a Def has none for either button.
extern const QString DefinitionTemplate;

// The play order of one button after the order of row `index` has changed to a number:
// `orders` are the order texts of its eight rows in visiting order ("Not Used" or "1" to "8").
// The changed row takes the place of the row that held its number (after it for 8), goes
// among the others by its number when none held it, and the numbered rows are numbered from 1
// without gaps. Returns the new texts; "Not Used" rows stay.
std::array<QString, 8> RenumberPlayOrder(const std::array<QString, 8> &orders, int index);

// True for the texts a play-order box accepts.
bool IsPlayOrderText(const QString &text);

} // namespace korval
