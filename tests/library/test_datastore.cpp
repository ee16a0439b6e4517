// The data-store manager: the dates of the local data files and the start of an update.
#include "common/files.h"
#include "library/datastore.h"
#include "library/members.h"
#include "library/updates.h"
#include "library_fixture.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>

using namespace korval::library;
using korval::library::testing::FixtureFile;
using korval::library::testing::LibraryTest;
using korval::library::testing::MakeZip;
using korval::library::testing::ReadBytes;

namespace {

class DataStore : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        {
            FixtureFile full(DataFile(FullDataFile), FullSchemaSql);
            full.Insert("version", {"id", "Text"}, {"1", "not this one"});
            full.Insert("version", {"id", "Text"}, {"2", "20261201"});
        }
        {
            FixtureFile street(DataFile(ThoroughfareDataFile), ThoroughfareSchemaSql);
            street.Insert("version", {"id", "Text"}, {"1", "20260101"});  // no row 2
        }
        o.LMSetDataPath(DataFolder());
    }
    void TearDown() override
    {
        korval::ProgramFolder().clear();
        LibraryTest::TearDown();
    }
    TavolyPostCode o;
};

} // namespace

TEST_F(DataStore, DatesOfTheDataFiles)
{
    struct Case {
        const char *type;
        QString date;
    };
    for (const Case &c : {Case{"F", "20261201"}, Case{"f", "20261201"}, Case{"T", ""}, Case{"Z", ""}, Case{"z", ""},
                          Case{"X", "19000101"}, Case{"", "19000101"}, Case{"FT", "19000101"}}) {
        SCOPED_TRACE(c.type);
        QString failure;
        EXPECT_EQ(o.LMGetLastUpdateDate(QString::fromLatin1(c.type), &failure), c.date);
        EXPECT_EQ(failure, "");
    }
    EXPECT_TRUE(boxes.isEmpty());
    // An empty file counts as missing.
    QFile empty(DataFile(PostZonDataFile));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(o.LMGetLastUpdateDate("Z"), "");
}

TEST_F(DataStore, ADamagedFileFailsTheCall)
{
    QFile damaged(DataFile(PostZonDataFile));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    QVariantList args{QStringLiteral("z")};
    QVariant result;
    const InvokeOutcome outcome = InvokeMember(o, "LMGetLastUpdateDate", InvokeKind::Method, args, result);
    EXPECT_EQ(outcome.status, InvokeStatus::CallFailed);
    EXPECT_TRUE(outcome.description.startsWith("Cannot read the version of "));
    // "X" touches no file.
    args = {QStringLiteral("X")};
    ASSERT_EQ(InvokeMember(o, "LMGetLastUpdateDate", InvokeKind::Method, args, result).status, InvokeStatus::Ok);
    EXPECT_EQ(result.toString(), "19000101");
    // The update ends before any dialog.
    args = {true, QStringLiteral("Prod")};
    EXPECT_EQ(InvokeMember(o, "LMUpdateData", InvokeKind::Method, args, result).status, InvokeStatus::CallFailed);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DataStore, NoDataFolder)
{
    TavolyPostCode web;
    EXPECT_EQ(web.LMGetLastUpdateDate("F"), "");
    EXPECT_FALSE(web.LMUpdateData(true, "Prod"));
    ASSERT_EQ(boxes.size(), 2);
    for (const auto &b : boxes) {
        EXPECT_EQ(b.prompt, "Data path must be set first");
        EXPECT_EQ(b.buttons, korval::vbCritical);
        EXPECT_EQ(b.title, "Tavoly Postcode");
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<frmUpdateChoose *>(w), nullptr);
}

TEST_F(DataStore, UpdateReturnsFalseAfterASuccessAndTheNewDateShows)
{
    const QString db = TempPath("UPDATE_F_20261202.dat");
    {
        FixtureFile f(db, FullSchemaSql);
        f.Insert("PAF_FULLAddress", {"FT_Postcode", "FT_Address"}, {"KV1 2AB", "stored"});
    }
    ASSERT_TRUE(MakeZip(DataFile("UPDATE_F_20261202.zip"), {{"UPDATE_F_20261202.dat", ReadBytes(db)}}));
    QString title;
    QTimer::singleShot(50, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<frmUpdateChoose *>(w); d && d->isVisible()) {
                title = d->windowTitle();
                d->Command2->click();
            }
    });
    EXPECT_FALSE(o.LMUpdateData(true, "Prod"));
    EXPECT_EQ(title, "Update Local Data");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].prompt, "Files applied:1 ok \r\n\r\nFull PAF 02 Dec 2026 1 records\r\n");
    EXPECT_EQ(boxes[0].title, "Prod:Update Postcode Address Data");
    EXPECT_EQ(o.LMGetLastUpdateDate("F"), "20261202");
    EXPECT_EQ(o.ServerURL, DefaultServiceURL());
}
