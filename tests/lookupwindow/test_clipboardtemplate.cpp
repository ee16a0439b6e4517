// The clipboard template: reading the template file and expanding it in one pass.
#include "common/files.h"
#include "lookupwindow/clipboardtemplate.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

const AddressRecord kAddress{"Acme Ltd", "1 High St", "", "Old Town", "Leeds", "West Yorks", "LS1 1AA", "UK"};

class ClipboardTemplate : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void WriteTemplate(const QByteArray &bytes)
    {
        QFile file(JoinPath(dir.path(), ClipboardTemplateFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString Built() { return ExpandClipboardTemplate(ReadClipboardTemplate(dir.path()), kAddress); }
};

} // namespace

TEST_F(ClipboardTemplate, DefaultWhenAbsentOrEmpty)
{
    const QString expected = "Acme Ltd\r\n1 High St\r\n\r\nOld Town\r\nLeeds\r\nWest Yorks\r\nLS1 1AA";
    EXPECT_EQ(Built(), expected);
    WriteTemplate("");
    EXPECT_EQ(Built(), expected);
}

TEST_F(ClipboardTemplate, LiteralsInCapitalsPlaceholdersInAnyCase)
{
    WriteTemplate("comment <clipformat>Dear Sir<br>[company]\r\n[Postcode]</clipformat> ignored");
    EXPECT_EQ(Built(), "DEAR SIR\r\nAcme LtdLS1 1AA");
}

TEST_F(ClipboardTemplate, NoStartTagGivesEmptyText)
{
    WriteTemplate("[Company]<BR>[Town]");
    EXPECT_EQ(Built(), "");
}

TEST_F(ClipboardTemplate, MissingEndTagTakesTheRest)
{
    WriteTemplate("<clipformat>[UPPERTOWN]|[country]");
    EXPECT_EQ(Built(), "LEEDS|UK");
}

// A template file far larger than any template is damaged: not read, the built-in one used.
TEST_F(ClipboardTemplate, OversizedFileGivesTheDefault)
{
    WriteTemplate("<clipformat>[Postcode]</clipformat>");
    QFile file(JoinPath(dir.path(), ClipboardTemplateFileName));
    ASSERT_TRUE(file.resize(100LL * 1024 * 1024));  // sparse
    EXPECT_EQ(Built(), "Acme Ltd\r\n1 High St\r\n\r\nOld Town\r\nLeeds\r\nWest Yorks\r\nLS1 1AA");
}

TEST(ClipboardTemplateLines, GroupsOfTwoAndThree)
{
    const AddressRecord a{"Acme", "1 High St", "", "Old Town", "", "", "", ""};
    EXPECT_EQ(ExpandClipboardTemplate("[NL2LINESWITHCOMPANY]", a), "Acme\r\n1 High St\r\n");
    EXPECT_EQ(ExpandClipboardTemplate("[NL3LINESWITHCOMPANY]", a), "Acme\r\n1 High St\r\n");
    EXPECT_EQ(ExpandClipboardTemplate("[NL2LINES]", a), "1 High St\r\nOld Town\r\n");
    EXPECT_EQ(ExpandClipboardTemplate("[UPPERNL2LINES]", a), "1 HIGH ST\r\nOLD TOWN\r\n");
    EXPECT_EQ(ExpandClipboardTemplate("[UpperNL3LinesWithCompany]", a), "ACME\r\n1 HIGH ST\r\n");
    const AddressRecord empty;
    EXPECT_EQ(ExpandClipboardTemplate("[NL2LINES][NL3LINES][NL2LINESWITHCOMPANY][UPPERNL3LINES]", empty), "");
    EXPECT_EQ(GetXlines("a||c|d", 3), "a<BR>c<BR>");
    EXPECT_EQ(GetXlines("a|b|c", 2), "a<BR>b<BR>");
}

TEST(ClipboardTemplateLines, ValuesAreNeverExpandedAgain)
{
    const AddressRecord a{"[LINE1] & Co", "<BR>1 High St", "", "", "[POSTCODE]", "", "LS1", ""};
    EXPECT_EQ(ExpandClipboardTemplate("[Company]/[Line1]/[Town]<br>[Postcode]", a),
              "[LINE1] & Co/<BR>1 High St/[POSTCODE]\r\nLS1");
    EXPECT_EQ(ExpandClipboardTemplate("[NL2LINES]", a), "<BR>1 High St\r\n");
}
