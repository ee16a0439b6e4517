#include "tools/databuilder/builder.h"

#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korval::databuilder {

namespace {

using library::FullDataFile;
using library::PostZonDataFile;
using library::ThoroughfareDataFile;

// A CSV file read whole, handed out record by record.
class CsvReader {
public:
    explicit CsvReader(QByteArray data) : m_data(std::move(data)) {}

    // The next record's fields; false at the end.
    bool Next(std::vector<std::string> &fields)
    {
        fields.clear();
        const char *p = m_data.constData() + m_pos;
        const char *end = m_data.constData() + m_data.size();
        if (p >= end)
            return false;
        ++m_line;
        std::string field;
        bool quoted = false;
        for (;;) {
            if (p >= end) {
                fields.push_back(std::move(field));
                break;
            }
            const char c = *p++;
            if (quoted) {
                if (c == '"') {
                    if (p < end && *p == '"') {
                        field += '"';
                        ++p;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == '\n')
                        ++m_line;
                    field += c;
                }
            } else if (c == '"' && field.empty()) {
                quoted = true;
            } else if (c == ',') {
                fields.push_back(std::move(field));
                field.clear();
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && p < end && *p == '\n')
                    ++p;
                fields.push_back(std::move(field));
                break;
            } else {
                field += c;
            }
        }
        m_pos = p - m_data.constData();
        return true;
    }
    int Line() const { return m_line; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
    int m_line = 0;
};

// Column positions by header name.
class Columns {
public:
    Columns(const std::vector<std::string> &header, std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            int at = -1;
            for (size_t i = 0; i < header.size(); ++i)
                if (Trimmed(header[i]) == name)
                    at = int(i);
            m_index.push_back(at);
        }
    }
    bool Has(size_t column) const { return m_index[column] >= 0; }
    std::string_view Get(const std::vector<std::string> &row, size_t column) const
    {
        const int at = m_index[column];
        return at >= 0 && size_t(at) < row.size() ? std::string_view(row[size_t(at)]) : std::string_view();
    }
    static std::string_view Trimmed(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

private:
    std::vector<int> m_index;
};

// A data file being written: a temporary file renamed over the target when complete.
class OutputFile {
public:
    OutputFile(const QString &folder, const QString &name, const char *schema, QString &error)
        : m_target(QDir(folder).filePath(name)), m_temp(m_target + QStringLiteral(".building"))
    {
        QFile::remove(m_temp);
        if (sqlite3_open_v2(m_temp.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            error = QStringLiteral("Cannot create ") + m_temp;
            Close();
            return;
        }
        if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;", error)
            || !Exec(schema, error) || !Exec("BEGIN", error))
            Close();
    }
    ~OutputFile()
    {
        Close();
        if (!m_done)
            QFile::remove(m_temp);
    }
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3 *Handle() const { return m_db; }

    bool Exec(const char *sql, QString &error)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = QString::fromUtf8(message ? message : "SQLite failure");
        sqlite3_free(message);
        return false;
    }

    bool Finish(const QString &date, const char *indexes, QString &error)
    {
        sqlite3_stmt *version = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO version (id, Text) VALUES (2, ?1)", -1, &version, nullptr);
        const QByteArray d = date.toUtf8();
        sqlite3_bind_text(version, 1, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        const bool inserted = sqlite3_step(version) == SQLITE_DONE;
        sqlite3_finalize(version);
        if (!inserted) {
            error = QStringLiteral("Cannot write the version row");
            return false;
        }
        if (!Exec("COMMIT", error) || (indexes && !Exec(indexes, error)))
            return false;
        Close();
        QFile::remove(m_target);
        if (!QFile::rename(m_temp, m_target)) {
            error = QStringLiteral("Cannot replace ") + m_target;
            return false;
        }
        m_done = true;
        return true;
    }

private:
    void Close()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }
    QString m_target, m_temp;
    sqlite3 *m_db = nullptr;
    bool m_done = false;
};

// One prepared insert of a few text columns.
class Insert {
public:
    Insert(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Insert() { sqlite3_finalize(m_stmt); }
    void Text(int index, std::string_view value)
    {
        sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    }
    void Number(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
    void Null(int index) { sqlite3_bind_null(m_stmt, index); }
    bool Run()
    {
        const bool ok = m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE;
        sqlite3_reset(m_stmt);
        return ok;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// A CSV file with its header line read into `header`; nothing when the file cannot be read
// or is empty (`error` says which, naming the file as `what`).
std::optional<CsvReader> OpenCsv(const QString &path, const QString &what, std::vector<std::string> &header,
                                 QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read ") + path;
        return std::nullopt;
    }
    CsvReader csv(file.readAll());
    if (!csv.Next(header)) {
        error = QStringLiteral("The ") + what + QStringLiteral(" file is empty");
        return std::nullopt;
    }
    return csv;
}

// Field texts hold no separator of the address text.
std::string Clean(std::string_view s)
{
    std::string out(Columns::Trimmed(s));
    for (char &c : out)
        if (c == '|' || c == '{' || c == '}' || c == '!' || (static_cast<unsigned char>(c) < 32))
            c = ' ';
    return out;
}

struct PostcodeEntry {
    std::string postcode;  // as written in the data
    std::string premises;  // each premise followed by "!"
    std::string common;
    std::string street;    // the street text
    int households = 0;
};

bool BuildAddresses(const BuildOptions &options, BuildResult &result)
{
    std::vector<std::string> row;
    std::optional<CsvReader> file = OpenCsv(options.addressesCsv, QStringLiteral("address"), row, result.error);
    if (!file)
        return false;
    CsvReader &csv = *file;
    enum { Postcode, Organisation, Building, Number, Street, Locality, Town, County, Country, Mailsort, Dps, SmallOrg };
    const Columns col(row, {"postcode", "organisation", "building", "number", "street", "locality", "town", "county",
                            "country", "mailsort", "delivery_point_suffix", "small_org"});
    if (!col.Has(Postcode)) {
        result.error = QStringLiteral("The address file has no postcode column");
        return false;
    }
    std::unordered_map<std::string, size_t> byKey;
    std::vector<PostcodeEntry> entries;
    const auto &table = library::ScrambleTable::BuiltIn();
    while (csv.Next(row)) {
        if (row.size() == 1 && row[0].empty())
            continue;  // a blank line
        const std::string postcode = Clean(col.Get(row, Postcode));
        const std::string key = PostcodeKey(postcode);
        if (key.size() != 7) {
            result.error = QStringLiteral("Line %1: not a postcode").arg(csv.Line());
            return false;
        }
        ++result.addressRows;
        auto [it, added] = byKey.try_emplace(key, entries.size());
        if (added) {
            PostcodeEntry e;
            e.postcode = postcode;
            const std::string street = Clean(col.Get(row, Street)), locality = Clean(col.Get(row, Locality)),
                              town = Clean(col.Get(row, Town)), county = Clean(col.Get(row, County)),
                              country = Clean(col.Get(row, Country)), mailsort = Clean(col.Get(row, Mailsort));
            std::string raw = postcode;
            std::erase(raw, ' ');
            // street | locality | town | county | postcode | raw postcode | country | delivery
            // point suffix | households (filled in below) | small organisation | mailsort | spare
            e.common = street + '|' + locality + '|' + town + '|' + county + '|' + postcode + '|' + raw + '|' + country
                     + '|' + Clean(col.Get(row, Dps)) + "|\x01|" + Clean(col.Get(row, SmallOrg)) + '|' + mailsort + '|';
            e.street = street + '|' + locality + "||" + town + '|' + county + '|' + postcode + '|' + country + '|' + raw
                     + '|' + mailsort;
            entries.push_back(std::move(e));
        }
        PostcodeEntry &e = entries[it->second];
        // A premise: organisation, the building when there is one, and the number, which the
        // street follows on the same line ("12 Hollin Road"); a building without a number
        // gets an empty last field, so the street stands on a line of its own.
        e.premises += Clean(col.Get(row, Organisation));
        const std::string building = Clean(col.Get(row, Building));
        if (!building.empty())
            e.premises += '|' + building;
        e.premises += '|' + Clean(col.Get(row, Number));
        e.premises += '!';
        ++e.households;
    }

    QString error;
    OutputFile full(options.outputFolder, FullDataFile, library::FullSchemaSql, error);
    OutputFile street(options.outputFolder, ThoroughfareDataFile, library::ThoroughfareSchemaSql, error);
    if (!full.IsOpen() || !street.IsOpen()) {
        result.error = error;
        return false;
    }
    {
        Insert fullRow(full.Handle(), "INSERT INTO PAF_FULLAddress (FT_Postcode, FT_Address, FT_Update) VALUES (?1, ?2, ?3)");
        Insert streetRow(street.Handle(), "INSERT INTO PAF_StreetAddress (FT_Postcode, FT_Address, FT_Update) VALUES (?1, ?2, ?3)");
        const std::string update = options.date.toStdString();
        std::string text;
        for (PostcodeEntry &e : entries) {
            const std::string key = PostcodeKey(e.postcode);
            const size_t mark = e.common.find('\x01');
            e.common.replace(mark, 1, std::to_string(e.households));
            text = '{' + e.premises + '}' + e.common;
            table.ScrambleBytes(text);
            fullRow.Text(1, key);
            fullRow.Text(2, text);
            fullRow.Text(3, update);
            table.ScrambleBytes(e.street);
            streetRow.Text(1, key);
            streetRow.Text(2, e.street);
            streetRow.Text(3, update);
            if (!fullRow.Run() || !streetRow.Run()) {
                result.error = QStringLiteral("Cannot write the postcode ") + QString::fromStdString(e.postcode);
                return false;
            }
        }
    }
    result.postcodes = qint64(entries.size());
    if (!full.Finish(options.date, nullptr, result.error) || !street.Finish(options.date, nullptr, result.error))
        return false;
    return true;
}

bool BuildPostZon(const BuildOptions &options, BuildResult &result)
{
    std::vector<std::string> row;
    std::optional<CsvReader> file = OpenCsv(options.postzonCsv, QStringLiteral("postcode geography"), row, result.error);
    if (!file)
        return false;
    CsvReader &csv = *file;
    static const char *const names[] = {"postcode", "introduction_date", "grid_east", "grid_north", "county",
                                        "district", "ward", "user_type", "grid_status", "country", "ward_status",
                                        "nhs_code", "nhs_region", "longitude", "latitude", "os_reference"};
    const Columns col(row, {names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7], names[8],
                            names[9], names[10], names[11], names[12], names[13], names[14], names[15]});
    if (!col.Has(0)) {
        result.error = QStringLiteral("The postcode geography file has no postcode column");
        return false;
    }
    QString error;
    OutputFile out(options.outputFolder, PostZonDataFile, library::PostZonSchemaSql, error);
    if (!out.IsOpen()) {
        result.error = error;
        return false;
    }
    {
        Insert insert(out.Handle(),
                      "INSERT INTO PAF_PostZon (PZ_Postcode, PZ_IntroductionDate, PZ_GridRefEast, PZ_GridRefNorth,"
                      " PZ_County, PZ_District, PZ_Ward, PZ_UserType, PZ_GridStatus, PZ_Country, PZ_WardStatus,"
                      " PZ_NHS_Code, PZ_NHS_Region, PZ_Long, PZ_Lat, PZ_OSRef, PZ_Update)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
        const std::string update = options.date.toStdString();
        while (csv.Next(row)) {
            if (row.size() == 1 && row[0].empty())
                continue;
            const std::string key = PostcodeKey(Columns::Trimmed(col.Get(row, 0)));
            if (key.size() != 7) {
                result.error = QStringLiteral("Line %1: not a postcode").arg(csv.Line());
                return false;
            }
            insert.Text(1, key);
            for (int c = 1; c <= 12; ++c)
                insert.Text(c + 1, Columns::Trimmed(col.Get(row, size_t(c))));
            for (int c : {13, 14}) {
                const std::string text(Columns::Trimmed(col.Get(row, size_t(c))));
                bool ok = false;
                const double value = QByteArray::fromRawData(text.data(), qsizetype(text.size())).toDouble(&ok);
                if (text.empty())
                    insert.Null(c + 1);
                else if (ok)
                    insert.Number(c + 1, value);
                else {
                    result.error = QStringLiteral("Line %1: %2 is not a number").arg(csv.Line()).arg(QLatin1String(names[c]));
                    return false;
                }
            }
            insert.Text(16, Columns::Trimmed(col.Get(row, 15)));
            insert.Text(17, update);
            if (!insert.Run()) {
                result.error = QStringLiteral("Line %1: the postcode is given twice or cannot be written").arg(csv.Line());
                return false;
            }
            ++result.postzonRows;
        }
    }
    return out.Finish(options.date, library::PostZonIndexSql, result.error);
}

} // namespace

std::string PostcodeKey(std::string_view postcode)
{
    std::string p;
    for (char c : postcode)
        if (c != ' ' && c != '\t')
            p += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (p.size() < 5 || p.size() > 7)
        return std::string();
    const std::string outward = p.substr(0, p.size() - 3);
    return outward + std::string(4 - outward.size(), ' ') + p.substr(p.size() - 3);
}

BuildResult BuildDataFiles(const BuildOptions &options)
{
    BuildResult result;
    static const QRegularExpression datePattern(QStringLiteral("^[0-9]{8}$"));
    if (!datePattern.match(options.date).hasMatch()) {
        result.error = QStringLiteral("The date must have the form YYYYMMDD");
        return result;
    }
    if (!QDir().mkpath(options.outputFolder)) {
        result.error = QStringLiteral("Cannot create ") + options.outputFolder;
        return result;
    }
    if (!options.addressesCsv.isEmpty() && !BuildAddresses(options, result))
        return result;
    if (!options.postzonCsv.isEmpty() && !BuildPostZon(options, result))
        return result;
    result.ok = true;
    return result;
}

} // namespace korval::databuilder
