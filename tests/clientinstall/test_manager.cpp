// The local data manager's window on the sample data files, on a folder without any, and on a
// damaged file under a data file's name.
#include "tools/clientinstall/managerwindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korval;

namespace {

qint64 Rows(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

TEST(LocalDataManager, ListsEachSampleFileWithItsDateSizePostcodesAndPremises)
{
    const QDir sample(QStringLiteral(KORVAL_SAMPLE_DATA_DIR));
    ManagerWindow window(sample.path());
    window.show();
    ASSERT_TRUE(window.Files->isVisible());
    struct Expected {
        const char *name, *table;
    };
    const Expected files[] = {{"PAF_FULL.dat", "PAF_FULLAddress"},
                              {"PAF_THOURGHFARE.dat", "PAF_StreetAddress"},
                              {"PAF_POSTZON.dat", "PAF_PostZon"}};
    ASSERT_EQ(window.Files->topLevelItemCount(), 3);
    // The columns say what they count.
    EXPECT_EQ(window.Files->headerItem()->text(3), QStringLiteral("Postcodes"));
    EXPECT_EQ(window.Files->headerItem()->text(4), QStringLiteral("Premises"));
    for (int i = 0; i < 3; ++i) {
        const QString path = sample.filePath(QLatin1String(files[i].name));
        const QTreeWidgetItem *line = window.Files->topLevelItem(i);
        EXPECT_EQ(line->text(0), QLatin1String(files[i].name));
        EXPECT_EQ(line->text(1), QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        EXPECT_EQ(line->text(2), QString::number(QFileInfo(path).size()));
        const qint64 rows = Rows(path, files[i].table);
        ASSERT_GT(rows, 0) << files[i].name;
        EXPECT_EQ(line->text(3), QString::number(rows));
    }
    // The sample's full-address file: 362 premises under its postcodes; the street and
    // PostZon files count postcodes only.
    EXPECT_EQ(window.Files->topLevelItem(0)->text(4), QStringLiteral("362"));
    EXPECT_TRUE(window.Files->topLevelItem(1)->text(4).isEmpty());
    EXPECT_TRUE(window.Files->topLevelItem(2)->text(4).isEmpty());
    QTest::mouseClick(window.Close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(LocalDataManager, SaysSoWhenThereAreNoFilesAndNamesADamagedOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ManagerWindow window(dir.path());
        window.show();
        EXPECT_FALSE(window.Files->isVisible());
        EXPECT_EQ(window.Heading->text(),
                  QStringLiteral("There are no local address data files in ") + QDir::toNativeSeparators(dir.path()) + ".");
    }
    QFile damaged(QDir(dir.path()).filePath(QStringLiteral("PAF_FULL.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a data file at all, just text long enough to be looked at");
    damaged.close();
    ManagerWindow window(dir.path());
    ASSERT_EQ(window.Files->topLevelItemCount(), 1);
    EXPECT_TRUE(window.Files->topLevelItem(0)->text(3).startsWith(QStringLiteral("cannot be read: ")))
        << window.Files->topLevelItem(0)->text(3).toStdString();
}
