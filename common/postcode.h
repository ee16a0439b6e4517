// The postcode rule of the local data files, shared by the data builder and the data updates.
//
// A postcode is an outward code and an inward code. The outward code is two to four letters
// and digits beginning with a letter and holding a digit ("K1", "KV1", "KV12", "KV1A"), or the
// one outward code without a digit, "GIR" (of "GIR 0AA"); the inward code is a digit and two
// letters. Letter case and blanks (' ') do not count.
//
// In the data files a postcode is keyed in seven characters: the outward code filled with
// blanks to four, then the inward code ("KV1 2AB", "KV123AB", "K1  2AB", "GIR 0AA").
#pragma once

#include <string>
#include <string_view>

namespace korval {

// The postcode in upper case without blanks ("KV12AB") when it is one; "" otherwise.
std::string CompactPostcode(std::string_view postcode);

// The key form of a postcode ("KV1 2AB", "GIR 0AA") when it is one; "" otherwise.
std::string PostcodeKeyOf(std::string_view postcode);

// The text is a postcode in the key form of the data files, letter case aside.
bool IsPostcodeKey(std::string_view key);

} // namespace korval
