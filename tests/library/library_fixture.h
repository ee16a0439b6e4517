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
#include <sys/stat.h>
#include <zip.h>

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

// Every row of a query as its columns joined with "|" (NULL as "NULL").
inline QStringList Rows(const QString &path, const char *sql)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                columns << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows << columns.join(u'|');
        }
    } else {
        rows << QStringLiteral("cannot query");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// One file of a zip archive made in a test; `unixMode` 0 leaves the attributes alone.
struct ZipEntry {
    QString name;
    QByteArray content;
    unsigned unixMode = 0;
};

// Writes a zip archive with libzip; false when it could not be written.
inline bool MakeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry &entry : entries) {
        zip_source_t *source = zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (entry.unixMode)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.unixMode) << 16);
    }
    return zip_close(archive) == 0;
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
