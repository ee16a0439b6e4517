#include "common/postcode.h"

namespace korval {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// An outward code and an inward code, both without blanks, in any letter case.
bool IsPostcode(std::string_view outward, std::string_view inward)
{
    if (inward.size() != 3 || !IsDigit(inward[0]) || !IsLetter(inward[1]) || !IsLetter(inward[2]))
        return false;
    if (outward.size() < 2 || outward.size() > 4 || !IsLetter(outward[0]))
        return false;
    bool digit = false;
    for (char c : outward.substr(1)) {
        if (!IsLetter(c) && !IsDigit(c))
            return false;
        digit = digit || IsDigit(c);
    }
    if (digit)
        return true;
    return outward.size() == 3 && Upper(outward[0]) == 'G' && Upper(outward[1]) == 'I' && Upper(outward[2]) == 'R';
}

} // namespace

std::string CompactPostcode(std::string_view postcode)
{
    std::string p;
    p.reserve(postcode.size());
    for (char c : postcode)
        if (c != ' ')
            p += Upper(c);
    if (p.size() < 5 || p.size() > 7)
        return std::string();
    const std::string_view all(p);
    return IsPostcode(all.substr(0, p.size() - 3), all.substr(p.size() - 3)) ? p : std::string();
}

std::string PostcodeKeyOf(std::string_view postcode)
{
    const std::string p = CompactPostcode(postcode);
    if (p.empty())
        return p;
    const size_t outward = p.size() - 3;
    return p.substr(0, outward) + std::string(4 - outward, ' ') + p.substr(outward);
}

bool IsPostcodeKey(std::string_view key)
{
    if (key.size() != 7)
        return false;
    // The outward code, then only blanks up to the inward code.
    size_t outward = 0;
    while (outward < 4 && key[outward] != ' ')
        ++outward;
    for (size_t i = outward; i < 4; ++i)
        if (key[i] != ' ')
            return false;
    return IsPostcode(key.substr(0, outward), key.substr(4));
}

} // namespace korval
