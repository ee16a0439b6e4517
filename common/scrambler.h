// The keyless, reversible text scrambler used for account values in service requests and for
// the stored account password. The lookup service applies the same rule at its end, so it
// must be followed to the letter. It hides a value from a casual look only.
#pragma once

#include <QString>

namespace korval {

// Hexadecimal digits of each character's Windows-1252 code plus (distance from the end mod 3),
// taken from the last character to the first, then transposed odd/even. A character with no
// Windows-1252 code, or one whose code would not give exactly two digits, is refused:
// `ok` becomes false and the result is "".
QString EncodeText(const QString &text, bool *ok = nullptr);

// The characters of `text` that EncodeText refuses there, each once, in their order in the
// text; "" when the whole text can be scrambled.
QString CharactersNotScrambled(const QString &text);

// The inverse of EncodeText. Outside input: an odd length, a character that is not a
// hexadecimal digit or a code below 0 fails (`ok` false, result "").
QString DecodeText(const QString &scrambled, bool *ok = nullptr);

QString TransposeOddEven(const QString &text);
QString UntransposeOddEven(const QString &text);

} // namespace korval
