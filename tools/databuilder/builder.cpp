#include "tools/databuilder/builder.h"

#include "common/postcode.h"
#include "common/text.h"
#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace korval::databuilder {

namespace {

using library::FullDataFile;
using library::PostZonDataFile;
using library::ThoroughfareDataFile;

// --- Reading CSV ------------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

// A CSV file read in chunks that each end at the end of a record (a line end outside quotes),
// so that the chunks can be taken apart independently. Each chunk knows the number of its
// first line. The last chunk ends with the file; a quote left open there is the tokenizer's to
// report.
class ChunkSource {
public:
    static constexpr size_t ReadSize = size_t(1) << 19;
    // A record may not be longer than this; a longer one is handed on as it is, and its open
    // quote is reported.
    static constexpr size_t MaxCarry = size_t(64) << 20;

    struct Chunk {
        std::string bytes;
        qint64 firstLine = 1;
        bool last = false;
    };

    bool Open(const QString &path, QString &error)
    {
        m_path = path;
        m_file.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
        if (!m_file) {
            error = QStringLiteral("Cannot read ") + path;
            return false;
        }
        return true;
    }
    const QString &Path() const { return m_path; }

    // The next chunk; false when the file has been handed out whole (or could not be read:
    // then `error` says so).
    bool Next(Chunk &chunk, QString &error)
    {
        if (m_done)
            return false;
        for (;;) {
            if (!m_eof) {
                const size_t old = m_carry.size();
                m_carry.resize(old + ReadSize);
                const size_t got = std::fread(m_carry.data() + old, 1, ReadSize, m_file.get());
                m_carry.resize(old + got);
                if (got < ReadSize) {
                    if (std::ferror(m_file.get())) {
                        error = QStringLiteral("Cannot read ") + m_path;
                        return false;
                    }
                    m_eof = true;
                }
                if (m_first) {
                    // A byte order mark says only that the text is UTF-8.
                    if (m_carry.compare(0, 3, "\xEF\xBB\xBF") == 0)
                        m_carry.erase(0, 3);
                    m_first = false;
                }
            }
            // The last line end outside quotes in what has been scanned so far.
            size_t cut = std::string::npos;
            for (size_t i = m_scanned; i < m_carry.size(); ++i) {
                const char c = m_carry[i];
                if (c == '"')
                    m_quoted = !m_quoted;
                else if (c == '\n' && !m_quoted)
                    cut = i + 1;
            }
            m_scanned = m_carry.size();
            if (!m_eof && m_carry.size() >= MaxCarry && !m_quoted) {
                error = m_path + QStringLiteral(": a record longer than 64 MB");
                return false;
            }
            if (m_eof || m_carry.size() >= MaxCarry)
                cut = m_carry.size();
            if (cut == std::string::npos || cut == 0) {
                if (m_eof) {
                    m_done = true;
                    return false;
                }
                continue;
            }
            chunk.firstLine = m_nextLine;
            chunk.bytes.assign(m_carry, 0, cut);
            chunk.last = cut == m_carry.size() && (m_eof || m_carry.size() >= MaxCarry);
            m_nextLine += qint64(std::count(chunk.bytes.begin(), chunk.bytes.end(), '\n'));
            m_carry.erase(0, cut);
            m_scanned = m_carry.size();  // the rest was scanned with the quote state it left
            if (chunk.last)
                m_done = true;
            return true;
        }
    }

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    QString m_path;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::string m_carry;
    size_t m_scanned = 0;
    bool m_quoted = false, m_eof = false, m_first = true, m_done = false;
    qint64 m_nextLine = 1;
};

// The records of one chunk, field by field. A malformed record stops the reading with the
// line where it began and the reason.
class CsvRecords {
public:
    CsvRecords(std::string_view bytes, qint64 firstLine) : m_data(bytes), m_line(firstLine - 1) {}

    // The next record's fields (views into the chunk, or into the record's own copy when a
    // field was quoted); false at the end of the chunk or on a malformed record.
    bool Next(std::vector<std::string_view> &fields)
    {
        for (;;) {
            if (m_pos >= m_data.size())
                return false;
            m_recordLine = ++m_line;
            m_unquoted.clear();
            fields.clear();
            if (!ReadRecord(fields))
                return false;
            if (fields.size() == 1 && fields[0].empty())
                continue;  // a blank line holds no record
            for (std::string_view f : fields)
                if (!IsUtf8(f))
                    return Fail(QStringLiteral("the text is not UTF-8"));
            return true;
        }
    }
    bool Failed() const { return !m_why.isEmpty(); }
    const QString &Why() const { return m_why; }
    qint64 Line() const { return m_recordLine; }
    // What follows the records read so far, and the number of its first line.
    std::string_view Rest() const { return m_data.substr(std::min(m_pos, m_data.size())); }
    qint64 NextLine() const { return m_line + 1; }
    bool Fail(const QString &why)
    {
        if (m_why.isEmpty())
            m_why = why;
        return false;
    }

private:
    bool ReadRecord(std::vector<std::string_view> &fields)
    {
        for (;;) {
            if (m_pos < m_data.size() && m_data[m_pos] == '"') {
                ++m_pos;
                std::string &text = m_unquoted.emplace_back();
                if (!ReadQuoted(text))
                    return false;
                fields.push_back(text);
                const char after = m_pos < m_data.size() ? m_data[m_pos] : '\n';
                if (after == ',') {
                    ++m_pos;
                    continue;
                }
                if (after == '\r' || after == '\n') {
                    EndLine();
                    return true;
                }
                return Fail(QStringLiteral("text after the closing quote of a field"));
            }
            const size_t start = m_pos;
            while (m_pos < m_data.size() && !Special(m_data[m_pos]))
                ++m_pos;
            fields.push_back(m_data.substr(start, m_pos - start));
            if (m_pos >= m_data.size())
                return true;  // the last line without a line end
            const char c = m_data[m_pos];
            if (c == '"')
                return Fail(QStringLiteral("a quote inside a field that does not begin with one"));
            if (c == ',') {
                ++m_pos;
                continue;
            }
            EndLine();
            return true;
        }
    }
    static bool Special(char c) { return c == ',' || c == '\n' || c == '\r' || c == '"'; }
    bool ReadQuoted(std::string &field)
    {
        for (;;) {
            const size_t quote = m_data.find('"', m_pos);
            if (quote == std::string_view::npos)
                return Fail(QStringLiteral("a quoted field is not closed"));
            const std::string_view run = m_data.substr(m_pos, quote - m_pos);
            m_line += qint64(std::count(run.begin(), run.end(), '\n'));
            field.append(run.data(), run.size());
            m_pos = quote + 1;
            if (m_pos < m_data.size() && m_data[m_pos] == '"') {
                field += '"';
                ++m_pos;
                continue;
            }
            return true;
        }
    }
    void EndLine()
    {
        if (m_pos < m_data.size() && m_data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_data.size() && m_data[m_pos] == '\n')
            ++m_pos;
    }

    std::string_view m_data;
    size_t m_pos = 0;
    qint64 m_line, m_recordLine = 0;
    std::deque<std::string> m_unquoted;  // the texts of the quoted fields of the current record
    QString m_why;
};

// A whole CSV file record by record, one chunk after the other.
class CsvReader {
public:
    bool Open(const QString &path, QString &error) { return m_source.Open(path, error); }
    bool Next(std::vector<std::string_view> &fields)
    {
        for (;;) {
            if (m_records && m_records->Next(fields))
                return true;
            if (m_records && m_records->Failed())
                return Fail(m_records->Why());
            if (!m_source.Next(m_chunk, m_readError)) {
                if (!m_readError.isEmpty())
                    m_failure = m_readError;
                return false;
            }
            m_records.emplace(m_chunk.bytes, m_chunk.firstLine);
        }
    }
    bool Fail(const QString &why)
    {
        m_failure = FailureText(m_source.Path(), m_records ? m_records->Line() : 1, why);
        return false;
    }
    bool Failed() const { return !m_failure.isEmpty(); }
    const QString &Failure() const { return m_failure; }

    static QString FailureText(const QString &path, qint64 line, const QString &why)
    {
        return path + QStringLiteral(", line ") + QString::number(line) + QStringLiteral(": ") + why;
    }

private:
    ChunkSource m_source;
    ChunkSource::Chunk m_chunk;
    std::optional<CsvRecords> m_records;
    QString m_failure, m_readError;
};

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Column positions by header name; every record must have as many fields as the header.
class Columns {
public:
    Columns(const std::vector<std::string_view> &header, std::initializer_list<const char *> names) : m_count(header.size())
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
    std::string_view Get(const std::vector<std::string_view> &row, size_t column) const
    {
        const int at = m_index[column];
        return at >= 0 ? Trimmed(row[size_t(at)]) : std::string_view();
    }
    // Why a record does not fit the header; "" when it does.
    QString CountMismatch(const std::vector<std::string_view> &row) const
    {
        if (row.size() == m_count)
            return QString();
        return QStringLiteral("%1 fields where the header names %2").arg(row.size()).arg(m_count);
    }

private:
    std::vector<int> m_index;
    size_t m_count;
};

// A CSV file with its header read; false when it cannot be read or has no header.
bool OpenCsv(CsvReader &csv, const QString &path, const QString &what, std::vector<std::string_view> &header,
             std::vector<std::string> &names, QString &error)
{
    if (!csv.Open(path, error))
        return false;
    if (!csv.Next(header)) {
        error = csv.Failed() ? csv.Failure() : QStringLiteral("The ") + what + QStringLiteral(" file is empty: ") + path;
        return false;
    }
    names.assign(header.begin(), header.end());
    header.assign(names.begin(), names.end());
    return true;
}

// --- Postcodes ------------------------------------------------------------------------------------

// The key as a number whose order is the order of the key texts.
uint64_t PackKey(const std::string &key)
{
    uint64_t packed = 0;
    for (size_t i = 0; i < 8; ++i)
        packed = (packed << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    return packed;
}

// --- Output files ---------------------------------------------------------------------------------

// A data file being written: a temporary file beside the target, renamed over it only by
// Install, so that a failed build leaves the old files as they were.
class OutputFile {
public:
    OutputFile(const QString &folder, const QString &name, const char *schema, const std::atomic<bool> *cancel, QString &error)
        : m_target(QDir(folder).filePath(name)), m_temp(m_target + QStringLiteral(".building"))
    {
        QFile::remove(m_temp);
        if (sqlite3_open_v2(QFile::encodeName(m_temp).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            error = QStringLiteral("Cannot create ") + m_temp;
            Close();
            return;
        }
        if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                  " PRAGMA cache_size=-4096;",
                  error)
            || !Exec(schema, error) || !Exec("BEGIN", error)) {
            Close();
            return;
        }
        // A long statement (the key index of a large file) stops when the build is cancelled.
        if (cancel)
            sqlite3_progress_handler(
                m_db, 10000,
                [](void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load(std::memory_order_relaxed) ? 1 : 0; },
                const_cast<std::atomic<bool> *>(cancel));
    }
    ~OutputFile()
    {
        Close();
        if (!m_installed)
            QFile::remove(m_temp);
    }
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3 *Handle() const { return m_db; }

    bool Exec(const char *sql, QString &error)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = QString::fromUtf8(message ? message : "SQLite failure") + QStringLiteral(" (") + m_temp + QLatin1Char(')');
        sqlite3_free(message);
        return false;
    }

    // Writes the version row, commits and builds the further indexes; the file stays temporary.
    bool Finish(const QString &date, const char *indexes, QString &error)
    {
        sqlite3_stmt *version = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO version (id, Text) VALUES (2, ?1)", -1, &version, nullptr);
        const QByteArray d = date.toUtf8();
        sqlite3_bind_text(version, 1, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        const bool inserted = sqlite3_step(version) == SQLITE_DONE;
        sqlite3_finalize(version);
        if (!inserted) {
            error = QStringLiteral("Cannot write the version row of ") + m_temp;
            return false;
        }
        if (!Exec("COMMIT", error) || (indexes && !Exec(indexes, error)))
            return false;
        Close();
        return true;
    }
    // Puts the finished file in place of the target (one rename, so a reader sees the old
    // file or the new one).
    bool Install(QString &error)
    {
        if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
            error = QStringLiteral("Cannot replace ") + m_target;
            return false;
        }
        m_installed = true;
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
    bool m_installed = false;
};

// The address tables as the builder loads them: the rows go in, in key order, and the unique
// key index is built after the load, which is much faster than keeping it up to date row by
// row. The finished tables have the columns, key and key comparison of the library's schema.
const char *const FullLoadSql =
    "CREATE TABLE PAF_FULLAddress (FT_Postcode TEXT COLLATE NOCASE NOT NULL, FT_Address TEXT, FT_Update TEXT);"
    "CREATE TABLE version (id INTEGER PRIMARY KEY, Text TEXT);";
const char *const FullKeySql = "CREATE UNIQUE INDEX PAF_FULLAddress_Key ON PAF_FULLAddress (FT_Postcode);";
const char *const ThoroughfareLoadSql =
    "CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT COLLATE NOCASE NOT NULL, FT_Address TEXT, FT_Update TEXT);"
    "CREATE TABLE version (id INTEGER PRIMARY KEY, Text TEXT);";
const char *const ThoroughfareKeySql = "CREATE UNIQUE INDEX PAF_StreetAddress_Key ON PAF_StreetAddress (FT_Postcode);";

// One prepared insert of a few columns.
class Insert {
public:
    Insert(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Insert() { sqlite3_finalize(m_stmt); }
    void Text(int index, std::string_view value)
    {
        // The value stays in place until Run.
        sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_STATIC);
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

// --- Addresses --------------------------------------------------------------------------------------

// A field text for the address text: the separators of the address text and control
// characters (C0, DEL and, as their two UTF-8 bytes, C1) become blanks.
void AppendClean(std::string &out, std::string_view s)
{
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0xC2 && i + 1 < s.size() && IsControlCharacter(static_cast<unsigned char>(s[i + 1]))) {
            out += ' ';
            ++i;
        } else {
            // A byte from 0x80 on is part of a longer character, never one by itself.
            const bool control = c < 0x80 && IsControlCharacter(c);
            out += control || c == '|' || c == '{' || c == '}' || c == '!' ? ' ' : char(c);
        }
    }
}

// --- Putting the rows in postcode order -------------------------------------------------------

// One address row on its way to the files: its packed key, its premise text
// (organisation|building|number|street|locality|dps|small org) and its place text
// (town|county|country|mailsort). Each text is at most 30,000 bytes.
struct RowView {
    uint64_t key = 0;
    std::string_view premise, place;
};

// The most bytes one row takes in a run: the key, the two sizes and the two texts.
constexpr size_t RowHeader = 12;
constexpr size_t MaxRowBytes = RowHeader + 2 * 30000;

// Rows gathered in memory, put in key order by Sort (the rows of one key keep the order they
// were added in).
class MemoryRun {
public:
    void Add(uint64_t key, std::string_view premise, std::string_view place)
    {
        m_rows.push_back({key, uint32_t(m_text.size()), uint16_t(premise.size()), uint16_t(place.size())});
        m_text.append(premise.data(), premise.size());
        m_text.append(place.data(), place.size());
    }
    size_t Bytes() const { return m_text.size() + m_rows.capacity() * sizeof(Entry); }
    size_t Rows() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }
    void Reserve(size_t textBytes, size_t rows)
    {
        m_text.reserve(textBytes);
        m_rows.reserve(rows);
    }
    // Empties the run and keeps its memory for the next one.
    void Clear()
    {
        m_text.clear();
        m_rows.clear();
    }
    void Sort()
    {
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const Entry &a, const Entry &b) { return a.key < b.key || (a.key == b.key && a.at < b.at); });
    }
    RowView Row(size_t i) const
    {
        const Entry &e = m_rows[i];
        return {e.key, std::string_view(m_text.data() + e.at, e.premise), std::string_view(m_text.data() + e.at + e.premise, e.place)};
    }
    void Release()
    {
        std::string().swap(m_text);
        std::vector<Entry>().swap(m_rows);
    }

private:
    struct Entry {
        uint64_t key;
        uint32_t at;
        uint16_t premise, place;
    };
    std::string m_text;
    std::vector<Entry> m_rows;
};

// A temporary file of sorted runs in the output folder. It has no name there: it is removed
// from the folder as soon as it is made, so it goes with its descriptor, also when the
// builder is stopped or killed.
class SpillFile {
public:
    struct Run {
        qint64 start = 0, end = 0;
    };

    SpillFile() = default;
    SpillFile(const SpillFile &) = delete;
    SpillFile &operator=(const SpillFile &) = delete;
    ~SpillFile() { Close(); }
    // Closes the file, which frees its space.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool Open(const QString &folder, QString &error)
    {
        const QByteArray dir = QFile::encodeName(folder);
        m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files: a named one, unlinked at once.
            QByteArray name = dir + "/.korval-databuilder-XXXXXX";
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0)
                ::unlink(name.constData());
        }
        if (m_fd < 0) {
            error = QStringLiteral("Cannot create a temporary file in ") + folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_folder = folder;
        return true;
    }
    // Appends a sorted run; the rows come from `next` until it returns false.
    bool WriteRun(const std::function<bool(RowView &)> &next, QString &error)
    {
        Run run{m_size, m_size};
        std::string buffer;
        buffer.reserve(WriteBuffer + MaxRowBytes);
        RowView row;
        while (next(row)) {
            char head[RowHeader];
            for (int i = 0; i < 8; ++i)
                head[i] = char(row.key >> (8 * (7 - i)));
            head[8] = char(row.premise.size() & 0xFF);
            head[9] = char(row.premise.size() >> 8);
            head[10] = char(row.place.size() & 0xFF);
            head[11] = char(row.place.size() >> 8);
            buffer.append(head, RowHeader);
            buffer.append(row.premise.data(), row.premise.size());
            buffer.append(row.place.data(), row.place.size());
            if (buffer.size() >= WriteBuffer && !Flush(buffer, error))
                return false;
        }
        if (!Flush(buffer, error))
            return false;
        run.end = m_size;
        m_runs.push_back(run);
        return true;
    }
    const std::vector<Run> &Runs() const { return m_runs; }
    int Descriptor() const { return m_fd; }
    const QString &Folder() const { return m_folder; }

private:
    static constexpr size_t WriteBuffer = size_t(1) << 20;
    bool Flush(std::string &buffer, QString &error)
    {
        size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::pwrite(m_fd, buffer.data() + done, buffer.size() - done, off_t(m_size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = QStringLiteral("Cannot write the temporary file in ") + m_folder + QStringLiteral(": ")
                      + QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
                return false;
            }
            done += size_t(n);
            m_size += n;
        }
        buffer.clear();
        return true;
    }
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_folder;
    std::vector<Run> m_runs;
};

// Where a merge takes its rows from, one sorted run each.
class RunCursor {
public:
    virtual ~RunCursor() = default;
    // Moves to the next row; false at the end of the run (or on a read failure, then Failed).
    virtual bool Advance() = 0;
    const RowView &Row() const { return m_row; }

protected:
    RowView m_row;
};

class MemoryCursor final : public RunCursor {
public:
    explicit MemoryCursor(const MemoryRun &run) : m_run(run) {}
    bool Advance() override
    {
        if (m_next >= m_run.Rows())
            return false;
        m_row = m_run.Row(m_next++);
        return true;
    }

private:
    const MemoryRun &m_run;
    size_t m_next = 0;
};

class FileCursor final : public RunCursor {
public:
    FileCursor(const SpillFile &file, SpillFile::Run run, size_t bufferBytes, QString &error)
        : m_fd(file.Descriptor()), m_at(run.start), m_end(run.end), m_buffer(std::max(bufferBytes, MaxRowBytes)), m_error(error),
          m_folder(file.Folder())
    {
    }
    bool Advance() override
    {
        if (!Have(RowHeader))
            return false;
        const auto *p = reinterpret_cast<const unsigned char *>(m_buffer.data() + m_pos);
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i)
            key = (key << 8) | p[i];
        const size_t premise = size_t(p[8]) | size_t(p[9]) << 8, place = size_t(p[10]) | size_t(p[11]) << 8;
        if (!Have(RowHeader + premise + place))
            return Broken();
        const char *text = m_buffer.data() + m_pos + RowHeader;
        m_row = {key, std::string_view(text, premise), std::string_view(text + premise, place)};
        m_pos += RowHeader + premise + place;
        return true;
    }

private:
    // True when `bytes` bytes from the read position are in the buffer (read in when not).
    bool Have(size_t bytes)
    {
        if (m_len - m_pos >= bytes)
            return true;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_len - m_pos);
        m_len -= m_pos;
        m_pos = 0;
        while (m_len < m_buffer.size() && m_at < m_end) {
            const size_t want = size_t(std::min<qint64>(qint64(m_buffer.size() - m_len), m_end - m_at));
            const ssize_t n = ::pread(m_fd, m_buffer.data() + m_len, want, off_t(m_at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Broken();
            m_len += size_t(n);
            m_at += n;
        }
        if (m_len >= bytes)
            return true;
        return m_len == 0 ? false : Broken();
    }
    bool Broken()
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("Cannot read the temporary file in ") + m_folder;
        m_len = m_pos = 0;
        m_at = m_end;
        return false;
    }
    int m_fd;
    qint64 m_at, m_end;
    std::vector<char> m_buffer;
    size_t m_pos = 0, m_len = 0;
    QString &m_error;
    QString m_folder;
};

// The rows of several sorted runs in key order; of rows with the same key, those of an earlier
// run come first.
class Merge {
public:
    explicit Merge(std::vector<std::unique_ptr<RunCursor>> cursors) : m_cursors(std::move(cursors))
    {
        for (size_t i = 0; i < m_cursors.size(); ++i)
            if (m_cursors[i]->Advance())
                m_heap.push_back(i);
        std::make_heap(m_heap.begin(), m_heap.end(), Later{this});
    }
    bool Next(RowView &row)
    {
        if (m_last != None) {
            // The row handed out last stays valid until now.
            if (m_cursors[m_last]->Advance()) {
                m_heap.push_back(m_last);
                std::push_heap(m_heap.begin(), m_heap.end(), Later{this});
            }
            m_last = None;
        }
        if (m_heap.empty())
            return false;
        std::pop_heap(m_heap.begin(), m_heap.end(), Later{this});
        m_last = m_heap.back();
        m_heap.pop_back();
        row = m_cursors[m_last]->Row();
        return true;
    }

private:
    static constexpr size_t None = size_t(-1);
    struct Later {
        const Merge *merge;
        bool operator()(size_t a, size_t b) const
        {
            const uint64_t ka = merge->m_cursors[a]->Row().key, kb = merge->m_cursors[b]->Row().key;
            return ka > kb || (ka == kb && a > b);
        }
    };
    std::vector<std::unique_ptr<RunCursor>> m_cursors;
    std::vector<size_t> m_heap;
    size_t m_last = None;
};

// --- Address texts ------------------------------------------------------------------------------

// Splits a stored text at "|" into at most `count` views (the last holds the rest).
template <size_t N>
void SplitBars(std::string_view text, std::array<std::string_view, N> &parts)
{
    size_t start = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        const size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts[i] = text.substr(std::min(start, text.size()));
            for (size_t j = i + 1; j < N; ++j)
                parts[j] = std::string_view();
            return;
        }
        parts[i] = text.substr(start, bar - start);
        start = bar + 1;
    }
    parts[N - 1] = text.substr(std::min(start, text.size()));
}

// The postcode as shown ("KV1 2AB"), and without its blank.
struct PostcodeForms {
    char shown[9];
    size_t shownSize = 0;
    char raw[8];
    size_t rawSize = 0;
    explicit PostcodeForms(uint64_t key)
    {
        char k[7];
        for (int i = 0; i < 7; ++i)
            k[i] = char((key >> (8 * (7 - i))) & 0xFF);
        for (int i = 0; i < 4; ++i)
            if (k[i] != ' ')
                shown[shownSize++] = raw[rawSize++] = k[i];
        shown[shownSize++] = ' ';
        for (int i = 4; i < 7; ++i)
            shown[shownSize++] = raw[rawSize++] = k[i];
    }
    std::string_view Shown() const { return std::string_view(shown, shownSize); }
    std::string_view Raw() const { return std::string_view(raw, rawSize); }
};

void Append(std::string &text, std::string_view field)
{
    text.append(field.data(), field.size());
}

// Writes the full-address text of one postcode, from its rows in the order of the CSV, into
// `text`.
//
// The text is "{" premises "}" common. A premise is its organisation and its address lines
// that are not empty, each after a "|" (the form the list search shows and filters, and the
// first four fields of its record), then the record mark and the premise's own fields 5 to 14
// of its record, so that every value of the premise's row reaches its record. The common part
// is town | county | postcode | postcode without its blank | (empty), from the first row: the
// list line of a premise reads its premise text and then these words, and the last word, the
// postcode without its blank, is the one the list search drops. A row whose town, county,
// country or mailsort differ from the first row's keeps its own in its record.
void ComposeFull(const RowView *rows, size_t count, std::string &text)
{
    std::array<std::string_view, 4> common;
    SplitBars(rows[0].place, common);
    const PostcodeForms postcode(rows[0].key);
    char households[24];
    const int householdsSize = std::snprintf(households, sizeof households, "%zu", count);
    std::string numberStreet;

    text.clear();
    text += '{';
    for (size_t r = 0; r < count; ++r) {
        std::array<std::string_view, 7> own;
        SplitBars(rows[r].premise, own);
        std::array<std::string_view, 4> place = common;
        if (rows[r].place != rows[0].place)
            SplitBars(rows[r].place, place);
        const std::string_view org = own[0], building = own[1], number = own[2], road = own[3], locality = own[4];
        numberStreet.assign(number.data(), number.size());
        if (!number.empty() && !road.empty())
            numberStreet += ' ';
        numberStreet.append(road.data(), road.size());
        std::string_view lines[3];
        int n = 0;
        for (std::string_view line : {building, std::string_view(numberStreet), locality})
            if (!line.empty())
                lines[n++] = line;

        Append(text, org);
        for (int i = 0; i < n; ++i) {
            text += '|';
            Append(text, lines[i]);
        }
        if (n == 0)
            text += '|';
        text += library::PremiseRecordMark;
        for (std::string_view field : {place[0], place[1], postcode.Shown(), postcode.Raw(), place[2], own[5],
                                       std::string_view(households, size_t(householdsSize)), own[6], place[3],
                                       std::string_view()}) {
            Append(text, field);
            text += '|';
        }
        text += '!';
    }
    text += '}';
    for (std::string_view field : {common[0], common[1], postcode.Shown(), postcode.Raw()}) {
        Append(text, field);
        text += '|';
    }
}

// The street text of one postcode, from its first row: street | locality | | town | county |
// postcode | country | postcode without its blank | mailsort.
void ComposeStreet(const RowView &first, std::string &text)
{
    std::array<std::string_view, 4> common;
    SplitBars(first.place, common);
    std::array<std::string_view, 7> own;
    SplitBars(first.premise, own);
    const PostcodeForms postcode(first.key);
    text.clear();
    for (std::string_view field : {own[3], own[4], std::string_view(), common[0], common[1], postcode.Shown(), common[2],
                                   postcode.Raw()}) {
        Append(text, field);
        text += '|';
    }
    Append(text, common[3]);
}

// Runs `first` on this thread and `second` on another at the same time; true when both
// succeeded, otherwise `error` holds the failure (the first one's when both failed).
bool BothAtOnce(const std::function<bool(QString &)> &first, const std::function<bool(QString &)> &second, QString &error)
{
    QString secondError;
    bool secondOk = false;
    std::thread other([&] { secondOk = second(secondError); });
    const bool firstOk = first(error);
    other.join();
    if (firstOk && !secondOk)
        error = secondError;
    return firstOk && secondOk;
}

// --- Writing the address files ------------------------------------------------------------------

// The postcodes of one block, in key order, with their rows; then their full-address and
// street texts, scrambled, one after the other.
struct WriteBlock {
    std::string input;            // the rows' premise and place texts
    std::vector<RowView> rows;    // views into `input` (set once the block is complete)
    std::vector<uint32_t> ends;   // per postcode: the end of its rows in `rows`
    std::vector<std::array<uint32_t, 2>> spans;  // while filling: per row the ends of its premise and place in `input`
    std::vector<uint64_t> keys;   // per row
    std::string full, street;
    std::vector<uint32_t> fullEnds, streetEnds;
    std::string postcodeKeys;     // seven characters per postcode
    bool taken = false, composed = false, fullDone = false, streetDone = false;
};

// A postcode may hold this much text of its rows; more stops the build.
constexpr size_t MaxPostcodeBytes = size_t(16) << 20;

// Writes the rows handed to Add (in key order) as one full-address row and one street row per
// postcode into the two files. Worker threads make and scramble the texts of a block of
// postcodes at a time; one thread inserts the full-address rows and one the street rows, each
// in the order of the blocks. Only a few blocks exist at any time.
class AddressWriter {
public:
    AddressWriter(OutputFile &full, OutputFile &street, std::string update, int workers, const std::atomic<bool> *cancel)
        : m_fullFile(full), m_streetFile(street), m_update(std::move(update)), m_window(size_t(workers) * 2 + 2), m_cancel(cancel)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Compose(); });
        m_threads.emplace_back([this] { InsertRows(true); });
        m_threads.emplace_back([this] { InsertRows(false); });
        m_block = std::make_shared<WriteBlock>();
    }
    ~AddressWriter() { Finish(); }

    // Adds the next row; false once the writing has failed.
    bool Add(const RowView &row)
    {
        if (!m_block->keys.empty() && row.key != m_block->keys.back()) {
            EndPostcode();
            if (m_block->input.size() >= BlockBytes || m_block->ends.size() >= BlockPostcodes) {
                if (!Hand())
                    return false;
            }
            m_postcodeBytes = 0;
        }
        m_postcodeBytes += row.premise.size() + row.place.size();
        if (m_postcodeBytes > MaxPostcodeBytes) {
            const PostcodeForms postcode(row.key);
            Stop(QStringLiteral("The postcode %1 has more than 16 MB of addresses")
                     .arg(QString::fromLatin1(postcode.Shown().data(), qsizetype(postcode.Shown().size()))));
            return false;
        }
        WriteBlock &b = *m_block;
        b.input.append(row.premise.data(), row.premise.size());
        const auto premiseEnd = uint32_t(b.input.size());
        b.input.append(row.place.data(), row.place.size());
        b.spans.push_back({premiseEnd, uint32_t(b.input.size())});
        b.keys.push_back(row.key);
        ++m_rows;
        return true;
    }
    // Hands on the last block and waits for every row to be written; false (with `error`)
    // when the writing failed.
    bool Finish(QString *error = nullptr)
    {
        if (!m_finished) {
            m_finished = true;
            if (!m_block->keys.empty() && !Failed()) {
                EndPostcode();
                Hand();
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_noMore = true;
            }
            m_changed.notify_all();
            for (std::thread &t : m_threads)
                t.join();
        }
        if (error && !m_error.isEmpty())
            *error = m_error;
        return m_error.isEmpty();
    }
    qint64 Postcodes() const { return m_postcodes; }
    qint64 Rows() const { return m_rows; }
    void Stop(const QString &why)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_error.isEmpty())
                m_error = why;
            m_failed = true;
        }
        m_changed.notify_all();
    }

private:
    static constexpr size_t BlockBytes = size_t(1) << 20;
    static constexpr size_t BlockPostcodes = 4096;

    void EndPostcode()
    {
        m_block->ends.push_back(uint32_t(m_block->keys.size()));
        ++m_postcodes;
    }
    bool Failed()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }
    // Queues the current block (waiting while the window is full) and starts a new one; a
    // block that cannot be handed on (the writing failed or was cancelled) is dropped, so it
    // is never handed twice.
    bool Hand()
    {
        WriteBlock &b = *m_block;
        b.rows.resize(b.keys.size());
        uint32_t start = 0;
        for (size_t i = 0; i < b.keys.size(); ++i) {
            const auto &s = b.spans[i];
            b.rows[i] = {b.keys[i], std::string_view(b.input).substr(start, s[0] - start), std::string_view(b.input).substr(s[0], s[1] - s[0])};
            start = s[1];
        }
        std::vector<std::array<uint32_t, 2>>().swap(b.spans);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_failed || m_queue.size() < m_window || Cancelled(); });
            if (Cancelled() && !m_failed) {
                m_failed = true;
                if (m_error.isEmpty())
                    m_error = QStringLiteral("cancelled");
            }
            if (m_failed) {
                m_block = std::make_shared<WriteBlock>();
                return false;
            }
            m_queue.push_back(std::move(m_block));
        }
        m_changed.notify_all();
        m_block = std::make_shared<WriteBlock>();
        return true;
    }
    bool Cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void Compose()
    {
        const auto &table = library::ScrambleTable::BuiltIn();
        std::string text;
        for (;;) {
            std::shared_ptr<WriteBlock> block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                for (;;) {
                    if (m_failed)
                        return;
                    for (const auto &b : m_queue)
                        if (!b->taken) {
                            block = b;
                            break;
                        }
                    if (block || m_noMore)
                        break;
                    m_changed.wait(lock);
                }
                if (!block)
                    return;
                block->taken = true;
            }
            WriteBlock &b = *block;
            uint32_t start = 0;
            for (uint32_t end : b.ends) {
                const RowView &first = b.rows[start];
                for (int k = 0; k < 7; ++k)
                    b.postcodeKeys += char((first.key >> (8 * (7 - k))) & 0xFF);
                ComposeFull(&first, end - start, text);
                b.full += text;
                b.fullEnds.push_back(uint32_t(b.full.size()));
                ComposeStreet(first, text);
                b.street += text;
                b.streetEnds.push_back(uint32_t(b.street.size()));
                start = end;
            }
            table.ScrambleBytes(b.full);
            table.ScrambleBytes(b.street);
            // The rows are in the texts now.
            std::string().swap(b.input);
            std::vector<RowView>().swap(b.rows);
            std::vector<uint64_t>().swap(b.keys);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                b.composed = true;
            }
            m_changed.notify_all();
        }
    }

    void InsertRows(bool fullFile)
    {
        OutputFile &file = fullFile ? m_fullFile : m_streetFile;
        const std::string table = fullFile ? "PAF_FULLAddress" : "PAF_StreetAddress";
        const std::string insertSql = "INSERT INTO " + table + " (FT_Postcode, FT_Address, FT_Update) VALUES ";
        // Rows go in a few dozen per statement: fewer steps of the statement machine per row.
        constexpr size_t RowsPerStatement = 64;
        std::string many = insertSql + "(?,?,?)";
        for (size_t i = 1; i < RowsPerStatement; ++i)
            many += ",(?,?,?)";
        Insert manyRows(file.Handle(), many.c_str());
        Insert oneRow(file.Handle(), (insertSql + "(?,?,?)").c_str());
        size_t next = 0;  // blocks done so far
        for (;;) {
            std::shared_ptr<WriteBlock> block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_failed || (next - m_dropped < m_queue.size() && m_queue[next - m_dropped]->composed)
                        || (m_noMore && next - m_dropped >= m_queue.size());
                });
                if (m_failed || next - m_dropped >= m_queue.size())
                    return;
                block = m_queue[next - m_dropped];
            }
            const WriteBlock &b = *block;
            const std::string &bytes = fullFile ? b.full : b.street;
            const std::vector<uint32_t> &ends = fullFile ? b.fullEnds : b.streetEnds;
            size_t start = 0;
            bool ok = !Cancelled();
            for (size_t i = 0; i < ends.size() && ok;) {
                const bool batch = i + RowsPerStatement <= ends.size();
                Insert &row = batch ? manyRows : oneRow;
                const size_t rows = batch ? RowsPerStatement : 1;
                for (size_t r = 0; r < rows; ++r, ++i) {
                    const int column = int(r) * 3;
                    row.Text(column + 1, std::string_view(b.postcodeKeys).substr(i * 7, 7));
                    row.Text(column + 2, std::string_view(bytes).substr(start, ends[i] - start));
                    row.Text(column + 3, m_update);
                    start = ends[i];
                }
                if (!row.Run()) {
                    Stop(Cancelled() ? QStringLiteral("cancelled")
                                     : QStringLiteral("Cannot write the postcodes from ")
                                           + QString::fromLatin1(b.postcodeKeys.data() + (i - rows) * 7, 7) + QStringLiteral(": ")
                                           + QString::fromUtf8(sqlite3_errmsg(file.Handle())));
                    return;
                }
            }
            if (!ok) {
                Stop(QStringLiteral("cancelled"));
                return;
            }
            ++next;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                (fullFile ? block->fullDone : block->streetDone) = true;
                while (!m_queue.empty() && m_queue.front()->fullDone && m_queue.front()->streetDone) {
                    m_queue.pop_front();
                    ++m_dropped;
                }
            }
            m_changed.notify_all();
        }
    }

    OutputFile &m_fullFile, &m_streetFile;
    const std::string m_update;
    const size_t m_window;
    const std::atomic<bool> *m_cancel;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<WriteBlock>> m_queue;  // handed on, not yet written to both files
    size_t m_dropped = 0;                              // blocks written and dropped from the queue
    bool m_noMore = false, m_failed = false, m_finished = false;
    QString m_error;
    std::shared_ptr<WriteBlock> m_block;  // being filled
    size_t m_postcodeBytes = 0;
    qint64 m_postcodes = 0, m_rows = 0;
};

enum AddressColumn { Postcode, Organisation, Building, Number, Street, Locality, Town, County, Country, Mailsort, Dps, SmallOrg };

// The rows of one chunk of the address file, taken apart: per row its key and its premise and
// place texts (see RowView), one after the other in `text`.
struct ParsedChunk {
    struct Row {
        uint64_t key;
        uint32_t premiseEnd, commonEnd;
    };
    std::vector<Row> rows;
    std::string text;
    QString failure;  // the first malformed row of the chunk
    bool ready = false;
};

void ParseAddressChunk(const ChunkSource::Chunk &chunk, const QString &path, const Columns &col, ParsedChunk &out)
{
    CsvRecords records(chunk.bytes, chunk.firstLine);
    std::vector<std::string_view> row;
    auto fail = [&](const QString &why) { out.failure = CsvReader::FailureText(path, records.Line(), why); };
    while (records.Next(row)) {
        const QString mismatch = col.CountMismatch(row);
        if (!mismatch.isEmpty())
            return fail(mismatch);
        const std::string_view given = col.Get(row, Postcode);
        const std::string compact = CompactPostcode(given);
        if (compact.empty())
            return fail(QStringLiteral("not a postcode: \"") + QString::fromUtf8(given.data(), qsizetype(given.size())) + u'"');
        const size_t start = out.text.size();
        for (size_t c : {size_t(Organisation), size_t(Building), size_t(Number), size_t(Street), size_t(Locality),
                         size_t(Dps), size_t(SmallOrg)}) {
            if (c != Organisation)
                out.text += '|';
            AppendClean(out.text, col.Get(row, c));
        }
        const size_t premiseEnd = out.text.size();
        for (size_t c : {size_t(Town), size_t(County), size_t(Country), size_t(Mailsort)}) {
            if (c != Town)
                out.text += '|';
            AppendClean(out.text, col.Get(row, c));
        }
        if (premiseEnd - start > 30000 || out.text.size() - premiseEnd > 30000)
            return fail(QStringLiteral("the row is too long"));
        std::string key = compact.substr(0, compact.size() - 3);
        key.resize(7 - 3, ' ');
        key += compact.substr(compact.size() - 3);
        out.rows.push_back({PackKey(key), uint32_t(premiseEnd), uint32_t(out.text.size())});
    }
    if (records.Failed())
        fail(records.Why());
}

bool Cancelled(const BuildOptions &options)
{
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// For the tests of a stopped build: when KORVAL_DATABUILDER_HOLD_AT names the beginning of a
// stage ("writing", "reading addresses.csv", ...), the build waits at the start of that stage
// (up to a minute) until it is stopped, and then goes on into the stage, which sees the stop as
// it would in the middle of its work.
void HoldForATest(const BuildOptions &options, const QString &stage)
{
    static const QString hold = qEnvironmentVariable("KORVAL_DATABUILDER_HOLD_AT");
    if (hold.isEmpty() || !stage.startsWith(hold) || !options.cancel)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Cancelled(options) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BeginStage(const BuildOptions &options, const QString &stage, qint64 total = 0)
{
    if (options.progress) {
        options.progress->rows = 0;
        options.progress->total = total;
        if (options.progress->stageBegins)
            options.progress->stageBegins(stage);
    }
    HoldForATest(options, stage);
}

void CountRows(const BuildOptions &options, qint64 rows)
{
    if (options.progress)
        options.progress->rows.store(rows, std::memory_order_relaxed);
}

// Sorts runs and writes them to the temporary file on a thread of its own, one at a time,
// while the next run is gathered.
class RunSpiller {
public:
    explicit RunSpiller(SpillFile &file) : m_file(file) {}
    ~RunSpiller() { Wait(); }
    // Takes the run (leaving `run` empty) once the previous one is written.
    bool Spill(MemoryRun &run, QString &error)
    {
        if (!Wait(&error))
            return false;
        std::swap(m_run, run);
        m_thread = std::thread([this] {
            m_run.Sort();
            size_t next = 0;
            m_file.WriteRun(
                [&](RowView &row) {
                    if (next >= m_run.Rows())
                        return false;
                    row = m_run.Row(next++);
                    return true;
                },
                m_error);
        });
        return true;
    }
    // Waits for the run being written; false (with `error`) when writing it failed.
    bool Wait(QString *error = nullptr)
    {
        if (m_thread.joinable())
            m_thread.join();
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return false;
        }
        return true;
    }
    MemoryRun &Spare() { return m_run; }

private:
    SpillFile &m_file;
    MemoryRun m_run;
    std::thread m_thread;
    QString m_error;
};

bool BuildAddresses(const BuildOptions &options, BuildResult &result, std::vector<std::unique_ptr<OutputFile>> &outputs)
{
    const QString &path = options.addressesCsv;
    ChunkSource source;
    if (!source.Open(path, result.error))
        return false;
    ChunkSource::Chunk first;
    if (!source.Next(first, result.error)) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("The address file is empty: ") + path;
        return false;
    }
    std::vector<std::string_view> header;
    CsvRecords headerRecords(first.bytes, first.firstLine);
    if (!headerRecords.Next(header)) {
        result.error = headerRecords.Failed() ? CsvReader::FailureText(path, headerRecords.Line(), headerRecords.Why())
                                              : QStringLiteral("The address file is empty: ") + path;
        return false;
    }
    const Columns col(header, {"postcode", "organisation", "building", "number", "street", "locality", "town", "county",
                               "country", "mailsort", "delivery_point_suffix", "small_org"});
    if (!col.Has(Postcode)) {
        result.error = QStringLiteral("The address file has no postcode column: ") + path;
        return false;
    }
    first.firstLine = headerRecords.NextLine();
    first.bytes.erase(0, first.bytes.size() - headerRecords.Rest().size());
    BeginStage(options, QStringLiteral("reading ") + QFileInfo(path).fileName());

    // Half the working set gathers rows while the other half is sorted and written out.
    const size_t runBytes = size_t(std::max<qint64>(options.workingSetBytes / 2, qint64(256) << 10));
    auto startRun = [runBytes](MemoryRun &run) { run.Reserve(runBytes - runBytes / 6, runBytes / 6 / 16); };
    MemoryRun run;
    startRun(run);
    SpillFile spill;
    std::optional<RunSpiller> spiller;

    // Worker threads take the chunks apart; this thread reads the chunks and gathers the
    // rows of each chunk in the order of the file.
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 2u, 5u)) - 1;
    const size_t window = size_t(workers) + 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<ChunkSource::Chunk, std::shared_ptr<ParsedChunk>>> waiting;  // not yet taken by a worker
    std::deque<std::shared_ptr<ParsedChunk>> inFlight;                              // in the order of the file
    bool stop = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            for (;;) {
                std::pair<ChunkSource::Chunk, std::shared_ptr<ParsedChunk>> task;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || !waiting.empty(); });
                    if (waiting.empty())
                        return;
                    task = std::move(waiting.front());
                    waiting.pop_front();
                }
                ParsedChunk parsed;
                ParseAddressChunk(task.first, path, col, parsed);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    *task.second = std::move(parsed);
                    task.second->ready = true;
                }
                changed.notify_all();
            }
        });

    auto gather = [&](const ParsedChunk &chunk) {
        size_t start = 0;
        for (const ParsedChunk::Row &r : chunk.rows) {
            const std::string_view premiseText(chunk.text.data() + start, r.premiseEnd - start);
            const std::string_view placeText(chunk.text.data() + r.premiseEnd, r.commonEnd - r.premiseEnd);
            start = r.commonEnd;
            if (run.Bytes() + 16 + premiseText.size() + placeText.size() > runBytes && !run.Empty()) {
                // The run is full: it goes to the temporary file, the spare takes its place.
                if (!spiller) {
                    if (!spill.Open(options.outputFolder, result.error))
                        return false;
                    spiller.emplace(spill);
                }
                if (!spiller->Spill(run, result.error))
                    return false;
                ++result.sortedRuns;
                run.Clear();
                startRun(run);
            }
            run.Add(r.key, premiseText, placeText);
            ++result.addressRows;
        }
        CountRows(options, result.addressRows);
        return true;
    };

    bool more = true, ok = true;
    QString readError;
    ChunkSource::Chunk next = std::move(first);
    while (ok) {
        // Keep the workers fed, then gather the oldest chunk once it is ready.
        while (more && inFlight.size() < window) {
            auto parsed = std::make_shared<ParsedChunk>();
            {
                const std::lock_guard<std::mutex> lock(mutex);
                waiting.emplace_back(std::move(next), parsed);
                inFlight.push_back(parsed);
            }
            changed.notify_all();
            next = ChunkSource::Chunk();
            more = source.Next(next, readError);
        }
        if (inFlight.empty())
            break;
        std::shared_ptr<ParsedChunk> oldest;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return inFlight.front()->ready; });
            oldest = inFlight.front();
            inFlight.pop_front();
        }
        if (Cancelled(options)) {
            ok = false;
        } else if (!oldest->failure.isEmpty()) {
            // The rows before the malformed one are not needed any more.
            result.error = oldest->failure;
            ok = false;
        } else if (!gather(*oldest)) {
            ok = false;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        waiting.clear();
    }
    changed.notify_all();
    for (std::thread &t : threads)
        t.join();
    if (ok && !readError.isEmpty()) {
        result.error = readError;
        ok = false;
    }
    if (spiller && !spiller->Wait(ok ? &result.error : nullptr))
        ok = false;
    if (!ok)
        return false;

    BeginStage(options, spiller ? QStringLiteral("sorting (%1 sorted runs through the temporary file)").arg(result.sortedRuns + 1)
                                : QStringLiteral("sorting"));
    run.Sort();
    // The runs are merged from the temporary file, each through a buffer of its own, beside the
    // last run in memory; at most as many at once as that leaves room for.
    constexpr size_t MinBuffer = size_t(64) << 10, MaxBuffer = size_t(1) << 20;
    const size_t buffers = runBytes / 4;  // for the buffers of one merge together
    const size_t fanIn = std::max<size_t>(2, buffers / MinBuffer);
    const SpillFile *from = nullptr;      // the file the last merge reads
    std::unique_ptr<SpillFile> merged;    // that file when it was made by a merge of merges
    if (spiller) {
        spiller->Spare().Release();
        from = &spill;
        {
            // The last run goes out as well: the writing then needs only the merge's buffers,
            // and when there are too many runs for one merge, groups of runs are merged into
            // longer runs until one merge can take them all.
            size_t at = 0;
            if (!spill.WriteRun(
                    [&](RowView &row) {
                        if (at >= run.Rows())
                            return false;
                        row = run.Row(at++);
                        return true;
                    },
                    result.error))
                return false;
            ++result.sortedRuns;
            run.Release();
        }
        while (from->Runs().size() > fanIn) {
            auto longer = std::make_unique<SpillFile>();
            if (!longer->Open(options.outputFolder, result.error))
                return false;
            const auto &runs = from->Runs();
            for (size_t group = 0; group < runs.size(); group += fanIn) {
                const size_t count = std::min(fanIn, runs.size() - group);
                const size_t buffer = std::clamp(buffers / count, MinBuffer, MaxBuffer);
                std::vector<std::unique_ptr<RunCursor>> cursors;
                for (size_t i = group; i < group + count; ++i)
                    cursors.push_back(std::make_unique<FileCursor>(*from, runs[i], buffer, result.error));
                Merge merge(std::move(cursors));
                bool stopped = false;
                if (!longer->WriteRun(
                        [&](RowView &row) {
                            if (Cancelled(options)) {
                                stopped = true;
                                return false;
                            }
                            return merge.Next(row);
                        },
                        result.error)
                    || stopped || !result.error.isEmpty())
                    return false;
            }
            // The file before goes, with the space it took.
            spill.Close();
            merged = std::move(longer);
            from = merged.get();
        }
    }
    std::vector<std::unique_ptr<RunCursor>> cursors;
    if (from) {
        const size_t count = from->Runs().size() + (run.Empty() ? 0 : 1);
        const size_t buffer = std::clamp(buffers / std::max<size_t>(count, 1), MinBuffer, MaxBuffer);
        for (const SpillFile::Run &r : from->Runs())
            cursors.push_back(std::make_unique<FileCursor>(*from, r, buffer, result.error));
    }
    if (!run.Empty())
        cursors.push_back(std::make_unique<MemoryCursor>(run));
    Merge merge(std::move(cursors));

    QString error;
    auto fullFile = std::make_unique<OutputFile>(options.outputFolder, FullDataFile, FullLoadSql, options.cancel, error);
    auto streetFile = std::make_unique<OutputFile>(options.outputFolder, ThoroughfareDataFile, ThoroughfareLoadSql, options.cancel, error);
    if (!fullFile->IsOpen() || !streetFile->IsOpen()) {
        result.error = error;
        return false;
    }
    BeginStage(options, QStringLiteral("writing"), result.addressRows);
    {
        AddressWriter writer(*fullFile, *streetFile, options.date.toStdString(), workers, options.cancel);
        RowView row;
        qint64 rows = 0;
        while (merge.Next(row)) {
            if (!writer.Add(row))
                break;
            if ((++rows & 4095) == 0)
                CountRows(options, rows);
        }
        if (!result.error.isEmpty())
            writer.Stop(result.error);  // the temporary file could not be read
        if (!writer.Finish(&result.error))
            return false;
        if (writer.Rows() != result.addressRows) {
            result.error = QStringLiteral("Cannot read the temporary file in ") + options.outputFolder;
            return false;
        }
        result.postcodes = writer.Postcodes();
    }
    // The rows are written: their memory goes before the key indexes are built, side by side.
    run.Release();
    spill.Close();
    merged.reset();
    BeginStage(options, QStringLiteral("indexing"));
    if (!BothAtOnce([&](QString &error) { return fullFile->Finish(options.date, FullKeySql, error); },
                    [&](QString &error) { return streetFile->Finish(options.date, ThoroughfareKeySql, error); }, result.error))
        return false;
    outputs.push_back(std::move(fullFile));
    outputs.push_back(std::move(streetFile));
    return true;
}

bool BuildPostZon(const BuildOptions &options, BuildResult &result, std::vector<std::unique_ptr<OutputFile>> &outputs)
{
    CsvReader csv;
    std::vector<std::string_view> row;
    std::vector<std::string> headerNames;
    if (!OpenCsv(csv, options.postzonCsv, QStringLiteral("postcode geography"), row, headerNames, result.error))
        return false;
    static const char *const names[] = {"postcode", "introduction_date", "grid_east", "grid_north", "county",
                                        "district", "ward", "user_type", "grid_status", "country", "ward_status",
                                        "nhs_code", "nhs_region", "longitude", "latitude", "os_reference"};
    const Columns col(row, {names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7], names[8],
                            names[9], names[10], names[11], names[12], names[13], names[14], names[15]});
    if (!col.Has(0)) {
        result.error = QStringLiteral("The postcode geography file has no postcode column: ") + options.postzonCsv;
        return false;
    }
    QString error;
    auto out = std::make_unique<OutputFile>(options.outputFolder, PostZonDataFile, library::PostZonSchemaSql, options.cancel, error);
    if (!out->IsOpen()) {
        result.error = error;
        return false;
    }
    {
        Insert insert(out->Handle(),
                      "INSERT INTO PAF_PostZon (PZ_Postcode, PZ_IntroductionDate, PZ_GridRefEast, PZ_GridRefNorth,"
                      " PZ_County, PZ_District, PZ_Ward, PZ_UserType, PZ_GridStatus, PZ_Country, PZ_WardStatus,"
                      " PZ_NHS_Code, PZ_NHS_Region, PZ_Long, PZ_Lat, PZ_OSRef, PZ_Update)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
        const std::string update = options.date.toStdString();
        BeginStage(options, QStringLiteral("reading ") + QFileInfo(options.postzonCsv).fileName());
        while (csv.Next(row)) {
            if (Cancelled(options))
                break;
            const QString mismatch = col.CountMismatch(row);
            if (!mismatch.isEmpty()) {
                csv.Fail(mismatch);
                break;
            }
            const std::string compact = CompactPostcode(col.Get(row, 0));
            if (compact.empty()) {
                csv.Fail(QStringLiteral("not a postcode: \"") + QString::fromUtf8(col.Get(row, 0).data(), qsizetype(col.Get(row, 0).size()))
                         + QLatin1Char('"'));
                break;
            }
            const std::string key = PostcodeKey(compact);
            insert.Text(1, key);
            for (int c = 1; c <= 12; ++c)
                insert.Text(c + 1, col.Get(row, size_t(c)));
            bool bad = false;
            for (int c : {13, 14}) {
                const std::string text(col.Get(row, size_t(c)));
                bool ok = false;
                const double value = QByteArray::fromRawData(text.data(), qsizetype(text.size())).toDouble(&ok);
                if (text.empty())
                    insert.Null(c + 1);
                else if (ok)
                    insert.Number(c + 1, value);
                else {
                    csv.Fail(QStringLiteral("%1 is not a number").arg(QLatin1String(names[c])));
                    bad = true;
                    break;
                }
            }
            if (bad)
                break;
            insert.Text(16, col.Get(row, 15));
            insert.Text(17, update);
            if (!insert.Run()) {
                csv.Fail(QStringLiteral("the postcode is given twice or cannot be written"));
                break;
            }
            if ((++result.postzonRows & 4095) == 0)
                CountRows(options, result.postzonRows);
        }
    }
    if (Cancelled(options))
        return false;
    if (csv.Failed()) {
        result.error = csv.Failure();
        return false;
    }
    BeginStage(options, QStringLiteral("indexing"));
    if (!out->Finish(options.date, library::PostZonIndexSql, result.error))
        return false;
    outputs.push_back(std::move(out));
    return true;
}

} // namespace

std::string PostcodeKey(std::string_view postcode)
{
    return PostcodeKeyOf(postcode);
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
    // Every file is finished before any replaces an old one: a failure leaves the folder as it was.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    const bool built = (options.addressesCsv.isEmpty() || BuildAddresses(options, result, outputs))
                    && (options.postzonCsv.isEmpty() || BuildPostZon(options, result, outputs));
    if (Cancelled(options)) {
        result.cancelled = true;
        result.error = QStringLiteral("The build was stopped; the data files are as they were");
        return result;
    }
    if (!built)
        return result;
    for (auto &file : outputs)
        if (!file->Install(result.error))
            return result;
    result.ok = true;
    return result;
}

} // namespace korval::databuilder
