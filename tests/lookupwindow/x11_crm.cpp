// The real main program delivers a picked address to the CRM packages (Maximiser, GoldMine,
// ACT!) over their DDE topics: an installation laid down as the run script lays it, with the
// three packages' definitions among the service's, a window of each package in front (the
// fixture form under the package's title), the hot key, a search and Enter on the first line,
// and the test peer playing the package records what arrives.
#include "common/files.h"
#include "tests/lookupwindow/program_fixture.h"
#include "tests/support/crmpeer/crmpeer.h"
#include "tests/support/targets/laid_installation.h"
#include "tests/support/targets/orderly_end.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace korval::testing;
namespace x11 = korval::x11;

namespace {

// The service's definitions of the three packages, placed before the shipped ones.
const QString kCrmDefinitions = QStringLiteral(
    "<ID>801</ID><Desc>Maximiser</Desc><WindowDef>+MAXIMISER</WindowDef><def>MAXIMISER_DDE</def>\r\n"
    "<ID>802</ID><Desc>GoldMine</Desc><WindowDef>+GOLDMINE</WindowDef><def>GOLDMINE_DDE</def>\r\n"
    "<ID>803</ID><Desc>ACT</Desc><WindowDef>+ACT! CONTACTS</WindowDef><def>ACT_DDE</def>\r\n");

class CrmProgramTest : public LaidInstallationTest {
protected:
    void SetUp() override
    {
        LaidInstallationTest::SetUp();
        if (HasFatalFailure())
            return;
        QString error;
        const QString definitions = QDir(install).filePath(QStringLiteral("Definitions.xml"));
        QString text = korval::ReadTextFile(definitions);
        ASSERT_EQ(text.count(QStringLiteral("<DefData>")), 1) << text.left(300).toStdString();
        text.replace(QStringLiteral("<DefData>"), QStringLiteral("<DefData>\r\n") + kCrmDefinitions);
        ASSERT_TRUE(korval::WriteTextFile(definitions, text));
        ASSERT_TRUE(installation.StartProgram(true, &error)) << error.toStdString();
    }
    void TearDown() override { korval::testing::ExpectOrderlyEnd(installation); }

    bool LookupWindowActive() { return ActiveWindowProcess() == installation.Program().processId(); }
    // The call-up has ended once its synthetic click has put the pointer on the lookup window.
    bool CallUpEnded() { return LookupWindowActive() && PointerOnTheActiveWindow(); }
    // The hot key over the package's window, the demonstration search and Enter on its first
    // line (the search leaves the focus on the list with the first line current).
    bool CallUpSearchAndPick()
    {
        if (!Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")})
            || !Xdotool({QStringLiteral("key"), QStringLiteral("super+s")})
            || !WaitFor([this] { return CallUpEnded(); }, 10000))
            return false;
        return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ZZ99")})
               && Xdotool({QStringLiteral("key"), QStringLiteral("Return")})
               && WaitFor([] { return FrontOutline().contains(QStringLiteral("1 HOLLIN RD")); }, 15000)
               && Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
};

// The demonstration line "1 Hollin Rd, Ferry Bank, Dunmere, Westmoor, ZZ99 4IU" (country UK)
// as each package's record holds it; ACT! is asked for the contact's name first and, finding
// none, is given the (empty) company.
struct CrmCase {
    const char *name;
    CrmPackage package;
    const char *title;
    QMap<QString, QString> record;
};

TEST_F(CrmProgramTest, APickedAddressReachesThePackageInFront)
{
    const CrmCase cases[] = {
        {"Maximiser", CrmPackage::Maximiser, "Maximiser - Contacts",
         {{"Company", ""}, {"Address_Line_1", "1 Hollin Rd"}, {"Address_Line_2", "Ferry Bank"},
          {"Town", "Dunmere"}, {"State", "Westmoor"}, {"Postcode", "ZZ99 4IU"}, {"Country", "UK"}}},
        {"GoldMine", CrmPackage::Goldmine, "GoldMine - Contact Record",
         {{"Address1", "1 Hollin Rd"}, {"Address2", "Ferry Bank"}, {"Address3", ""}, {"City", "Dunmere"},
          {"State", "Westmoor"}, {"ZIP", "ZZ99 4IU"}, {"Country", "UK"}}},
        {"ACT!", CrmPackage::Act, "ACT! Contacts",
         {{"Name", ""}, {"Address", "1 Hollin Rd"}, {"Addr1", "Ferry Bank"}, {"Addr2", ""}, {"City", "Dunmere"},
          {"State", "Westmoor"}, {"Zip_code", "ZZ99 4IU"}, {"Country", "UK"}}},
    };
    for (const CrmCase &c : cases) {
        SCOPED_TRACE(c.name);
        CrmPeer peer(c.package);
        ASSERT_TRUE(peer.Start());
        auto window = TargetProgram::StartFixtureForm(QString::fromLatin1(c.title), 3);
        ASSERT_TRUE(window);
        ASSERT_TRUE(CallUpSearchAndPick());
        EXPECT_TRUE(WaitFor([&] { return peer.Record() == c.record; }, 15000))
            << peer.Received().join(QLatin1Char('\n')).toStdString();
        // Nothing is typed into the package's window: the address went over its topic.
        EXPECT_FALSE(window->Contents().contains("Hollin")) << window->Contents().toStdString();
    }
}

} // namespace
