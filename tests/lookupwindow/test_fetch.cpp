// The record request of a pick: the program's own version goes as a number.
#include "lookupwindow/lookuplogic.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace korval::lookupwindow;

namespace {

struct VersionCase {
    int major, minor, revision;
    const char *sent;
};

TEST(RecordRequestVersion, SentAsANumberInDecimal)
{
    const VersionCase cases[] = {
        {2, 7, 2, "2.0702"},
        {2, 7, 0, "2.07"},    // the text 2.0700 is the number 2.07
        {3, 0, 0, "3"},
        {2, 10, 10, "2.101"},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.sent);
        RecordRequest r;
        r.AdminServerURL = "http://127.0.0.1:1";
        r.AddressID = "R1";
        r.OwnVersion = OwnVersionNumber(c.major, c.minor, c.revision);
        const QString url = RecordRequestUrl(r);
        const QUrlQuery query(url.mid(url.indexOf('?') + 1));
        EXPECT_EQ(query.queryItemValue("sv"), c.sent);
        EXPECT_EQ(query.queryItemValue("id"), "R1");
    }
}

} // namespace
