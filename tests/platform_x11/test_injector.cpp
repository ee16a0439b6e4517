// The injector refuses a damaged text before it touches the X server: half of a UTF-16
// surrogate pair is no character, and nothing of the list may be typed then.
#include "platform/x11/injector.h"

#include <gtest/gtest.h>

namespace x11 = korval::x11;

namespace {

// A Unicode character as the key-script parser gives it: down and up of each code unit.
void AddUnits(x11::KeyEventList &events, std::initializer_list<char16_t> units)
{
    for (char16_t u : units) {
        events.push_back({x11::KeyEvent::UnicodeDown, false, false, u, 0});
        events.push_back({x11::KeyEvent::UnicodeUp, false, false, u, 0});
    }
}

TEST(InjectKeyEvents, RefusesHalfASurrogatePairWithTheUnitInTheReason)
{
    struct Case {
        const char *what;
        std::initializer_list<char16_t> units;
        const char *unit;
    };
    const Case cases[] = {
        {"a high unit at the end", {u'a', 0xD83D}, "D83D"},
        {"a low unit alone", {0xDE00, u'b'}, "DE00"},
        {"a high unit followed by a plain character", {0xD83D, u'x'}, "D83D"},
        {"two high units", {0xD83D, 0xD83D, 0xDE00}, "D83D"},
        {"a whole pair, then a low unit", {0xD83D, 0xDE00, 0xDE00}, "DE00"},
    };
    for (const Case &c : cases) {
        x11::KeyEventList events;
        AddUnits(events, c.units);
        QString error;
        EXPECT_FALSE(x11::InjectKeyEvents(events, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.unit))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("half"))) << c.what << ": " << error.toStdString();
    }
}

} // namespace
