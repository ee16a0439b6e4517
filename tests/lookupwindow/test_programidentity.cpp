// The wording settings and their file "ProgramIdentity.xml".
#include "common/files.h"
#include "lookupwindow/globals.h"
#include "lookupwindow/programidentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval;
using namespace korval::lookupwindow;

namespace {

class Wording : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString saved = DataPath;
    void SetUp() override
    {
        qputenv("KORVAL_MACHINE_REGISTRY", QFile::encodeName(dir.filePath("machine")));
        qputenv("KORVAL_USER_REGISTRY", QFile::encodeName(dir.filePath("user")));
        DataPath = dir.path();
    }
    void TearDown() override { DataPath = saved; }
};

} // namespace

TEST_F(Wording, LoadWithoutFileKeepsCapsAndSetsDefaults)
{
    ProgramIdentityClass w;
    w.CAPS2 = "1";
    w.UseClipboard = "1";
    int domain = 7;
    EXPECT_EQ(w.load("US", domain, false), "Tavoly PostCode Lookup Service");
    EXPECT_EQ(domain, 1);
    EXPECT_EQ(w.Country_UK, "United Kingdom");
    EXPECT_EQ(w.Country_US, "YES");
    EXPECT_EQ(w.UseClipboard, "");
    EXPECT_EQ(w.CAPS2, "1");
    EXPECT_EQ(w.StartOfButtonText, "Paste to ");
    EXPECT_EQ(w.LookupWord, "Postcode");
    EXPECT_EQ(w.MainFormCaption, "Tavoly PostCode Lookup Service for ");
    EXPECT_FALSE(w.HomePage.isEmpty());
    w.GenericProgramName = "Desktop Postcode Lookup";
    w.load("UK", domain, true);
    EXPECT_EQ(w.GenericProgramName, "Postcode Lookup Service");
}

TEST_F(Wording, SaveThenReadGivesAllValuesBack)
{
    ProgramIdentityClass w;
    w.Country_UK = "Great Britain";
    w.Country_US = "NO";
    w.CAPS0 = "1";
    w.CAPS1 = "0";
    w.CAPS2 = "1";
    w.CAPS3 = "";
    w.CAPS4 = "1";
    w.UseClipboard = "1";
    w.SaveCountryNames();
    EXPECT_EQ(ReadTextFile(JoinPath(DataPath, ProgramIdentityFileName)),
              "<data>\r\n<Country_UK>Great Britain</Country_UK>\r\n<Country_US>NO</Country_US>\r\n"
              "<CAP0>1</CAP0>\r\n<CAP1>0</CAP1>\r\n<CAP2>1</CAP2>\r\n<CAP3></CAP3>\r\n<CAP4>1</CAP4>\r\n"
              "<UseClipboard>1</UseClipboard>\r\n</data>\r\n");
    ProgramIdentityClass r;
    r.SetCountryNames();
    EXPECT_EQ(r.FileText(), w.FileText());
}

TEST_F(Wording, EmptyCountryTagGivesTheDefault)
{
    ASSERT_TRUE(WriteTextFile(JoinPath(DataPath, ProgramIdentityFileName),
                              "<data>\r\n<Country_UK></Country_UK>\r\n<Country_US>NO</Country_US>\r\n</data>\r\n"));
    ProgramIdentityClass w;
    w.SetCountryNames();
    EXPECT_EQ(w.Country_UK, "United Kingdom");
    EXPECT_EQ(w.Country_US, "NO");
}

// A file far larger than any the program writes is damaged: it is not read (the program
// would hold all of it), and the wording is that of no file.
TEST_F(Wording, OversizedFileIsNotRead)
{
    const QString path = JoinPath(DataPath, ProgramIdentityFileName);
    ASSERT_TRUE(WriteTextFile(path, "<data>\r\n<Country_UK>Damaged</Country_UK>\r\n"
                                    "<UseClipboard>1</UseClipboard>\r\n"));
    QFile file(path);
    ASSERT_TRUE(file.resize(100LL * 1024 * 1024));  // sparse: no real disk use
    ProgramIdentityClass w;
    w.CAPS1 = "1";
    w.SetCountryNames();
    EXPECT_EQ(w.Country_UK, "United Kingdom");
    EXPECT_EQ(w.Country_US, "YES");
    EXPECT_EQ(w.UseClipboard, "");
    EXPECT_EQ(w.CAPS1, "1");
}

TEST_F(Wording, UpperCaseFlagFile)
{
    ProgramIdentityClass w;
    EXPECT_FALSE(w.IsAllUPPERCase());
    w.SaveAllUPPERCase(true);
    EXPECT_TRUE(w.IsAllUPPERCase());
    w.SaveAllUPPERCase(false);
    EXPECT_FALSE(w.IsAllUPPERCase());
    w.SaveAllUPPERCase(false);
    QFile empty(JoinPath(DataPath, AllUpperCaseFileName));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(w.IsAllUPPERCase());
}
