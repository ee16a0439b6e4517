// Shared fixtures of the library tests: a temporary data folder with data files written row by
// row, the box handler, and the environment that keeps the tests apart.
#pragma once

#include "common/topbox.h"
#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace korval::library::testing {

// Writes a data file with the library's schema; rows hold plain (unscrambled) address texts.
class FixtureFile {
public:
    FixtureFile(const QString &path, const char *schema)
    {
        QFile::remove(path);
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
        Exec(schema);
    }
    ~FixtureFile() { sqlite3_close(m_db); }
    void Exec(const QString &sql) { ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << qPrintable(sql); }
    // Values are bound; each is text unless it converts to a number and `numbers` says so.
    void Insert(const char *table, const QStringList &columns, const QStringList &values, const QList<int> &numeric = {})
    {
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(QLatin1String(table), columns.join(u','));
        for (qsizetype i = 0; i < values.size(); ++i)
            sql += (i ? QStringLiteral(",?") : QStringLiteral("?"));
        sql += u')';
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (numeric.contains(int(i)))
                sqlite3_bind_double(stmt, int(i + 1), values[i].toDouble());
            else {
                const QByteArray v = values[i].toUtf8();
                sqlite3_bind_text(stmt, int(i + 1), v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        }
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    void Address(const char *table, const QString &key, const QString &plain)
    {
        Insert(table, {QStringLiteral("FT_Postcode"), QStringLiteral("FT_Address")},
               {key, ScrambleTable::BuiltIn().Scramble(plain)});
    }

private:
    sqlite3 *m_db = nullptr;
};

// A temporary data folder and a box handler that records every box instead of showing it.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("run")).toUtf8());
        qputenv("KORVAL_MACHINE_REGISTRY", m_dir.filePath(QStringLiteral("machine")).toUtf8());
        qputenv("KORVAL_USER_REGISTRY", m_dir.filePath(QStringLiteral("user")).toUtf8());
        QDir().mkpath(DataFolder());
        SetTopBoxHandler([this](const TopBoxRequest &request) {
            boxes.append(request);
            return DefaultAnswer(request);
        });
    }
    void TearDown() override { SetTopBoxHandler({}); }

    QString DataFolder() const { return m_dir.filePath(QStringLiteral("data")); }
    QString DataFile(const QString &name) const { return QDir(DataFolder()).filePath(name); }
    QString TempPath(const QString &name) const { return m_dir.filePath(name); }

    QList<TopBoxRequest> boxes;

private:
    QTemporaryDir m_dir;
};

} // namespace korval::library::testing
