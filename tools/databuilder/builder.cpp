#include "tools/databuilder/builder.h"

#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <array>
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

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The postcode without blanks in upper case when it has the form of a UK postcode (an outward
// code of two to four letters and digits beginning with a letter and holding a digit, then a
// digit and two letters); "" otherwise.
std::string CompactPostcode(std::string_view postcode)
{
    std::string p;
    for (char c : postcode) {
        if (c == ' ')
            continue;
        p += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (p.size() < 5 || p.size() > 7)
        return std::string();
    const size_t outward = p.size() - 3;
    if (!IsUpperLetter(p[0]) || !IsDigit(p[outward]) || !IsUpperLetter(p[outward + 1]) || !IsUpperLetter(p[outward + 2]))
        return std::string();
    bool digit = false;
    for (size_t i = 1; i < outward; ++i) {
        if (!IsUpperLetter(p[i]) && !IsDigit(p[i]))
            return std::string();
        digit = digit || IsDigit(p[i]);
    }
    return digit ? p : std::string();
}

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
    OutputFile(const QString &folder, const QString &name, const char *schema, QString &error)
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
            || !Exec(schema, error) || !Exec("BEGIN", error))
            Close();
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
// characters become blanks.
void AppendClean(std::string &out, std::string_view s)
{
    const size_t start = out.size();
    out.append(s.data(), s.size());
    for (size_t i = start; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 32 || c == '|' || c == '{' || c == '}' || c == '!')
            out[i] = ' ';
    }
}

// Texts kept in blocks, each reached by a number; nothing moves once stored.
class TextStore {
public:
    static constexpr size_t BlockSize = size_t(1) << 22;

    // Stores the text (shorter than a block) and returns its number.
    uint32_t Add(std::string_view text, bool &full)
    {
        const size_t need = text.size() + 2;
        if (m_blocks.empty() || m_used + need > BlockSize) {
            if (m_blocks.size() >= 1023) {
                full = true;
                return 0;
            }
            m_blocks.push_back(std::make_unique<char[]>(BlockSize));
            m_used = 0;
        }
        char *at = m_blocks.back().get() + m_used;
        at[0] = char(text.size() & 0xFF);
        at[1] = char(text.size() >> 8);
        std::copy(text.begin(), text.end(), at + 2);
        const auto id = uint32_t((m_blocks.size() - 1) * BlockSize + m_used);
        m_used += need;
        return id;
    }
    std::string_view Get(uint32_t id) const
    {
        const char *at = m_blocks[id / BlockSize].get() + id % BlockSize;
        const size_t size = static_cast<unsigned char>(at[0]) | (size_t(static_cast<unsigned char>(at[1])) << 8);
        return std::string_view(at + 2, size);
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

constexpr uint32_t None = 0xFFFFFFFF;

struct PostcodeEntry {
    uint64_t key;
    uint32_t common;     // town|county|country|mailsort of its first row
    uint32_t first, last;  // its premises, in the order of the CSV
    uint32_t count;
};

struct PremiseEntry {
    uint32_t text;  // organisation|building|number|street|locality|dps|small org [\x1e town|county|country|mailsort]
    uint32_t next;
};

// Postcode keys to their entries: open addressing over the packed key.
class KeyIndex {
public:
    // The entry of the key, or None.
    uint32_t Find(uint64_t key, const std::vector<PostcodeEntry> &entries) const
    {
        if (m_slots.empty())
            return None;
        for (size_t i = Slot(key);; i = (i + 1) & (m_slots.size() - 1)) {
            const uint32_t at = m_slots[i];
            if (at == None || entries[at].key == key)
                return at;
        }
    }
    void Add(uint64_t key, uint32_t entry, const std::vector<PostcodeEntry> &entries)
    {
        if ((m_count + 1) * 10 > m_slots.size() * 7)
            Grow(entries);
        size_t i = Slot(key);
        while (m_slots[i] != None)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = entry;
        ++m_count;
    }

private:
    size_t Slot(uint64_t key) const
    {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (m_slots.size() - 1);
    }
    void Grow(const std::vector<PostcodeEntry> &entries)
    {
        std::vector<uint32_t> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 1024 : old.size() * 2, None);
        for (uint32_t at : old) {
            if (at == None)
                continue;
            size_t i = Slot(entries[at].key);
            while (m_slots[i] != None)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = at;
        }
    }
    std::vector<uint32_t> m_slots;
    size_t m_count = 0;
};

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

// The values of one premise as stored, with the town, county, country and mailsort that
// apply to it (its own or its postcode's).
struct PremiseValues {
    std::array<std::string_view, 7> own;    // organisation, building, number, street, locality, dps, small org
    std::array<std::string_view, 4> place;  // town, county, country, mailsort
};

PremiseValues ValuesOf(std::string_view stored, const std::array<std::string_view, 4> &common)
{
    PremiseValues v;
    const size_t mark = stored.find('\x1e');
    if (mark != std::string_view::npos) {
        SplitBars(stored.substr(mark + 1), v.place);
        stored = stored.substr(0, mark);
    } else {
        v.place = common;
    }
    SplitBars(stored, v.own);
    return v;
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

// Writes the full-address text of one postcode into `text`.
//
// The text is "{" premises "}" common. A premise is its organisation and its address lines
// that are not empty, each after a "|" (the form the list search shows and filters, and the
// first four fields of its record), then the record mark and the premise's own fields 5 to 14
// of its record, so that every value of the premise's row reaches its record. The common part is town | county | postcode | postcode without its
// blank | (empty): the list line of a premise reads its premise text and then these words, and
// the last word, the postcode without its blank, is the one the list search drops.
void ComposeFull(const PostcodeEntry &pc, const std::vector<PremiseEntry> &premises, const TextStore &texts, std::string &text)
{
    std::array<std::string_view, 4> common;
    SplitBars(texts.Get(pc.common), common);
    const PostcodeForms postcode(pc.key);
    char households[16];
    const int householdsSize = std::snprintf(households, sizeof households, "%u", pc.count);
    std::string numberStreet;

    text.clear();
    text += '{';
    for (uint32_t at = pc.first; at != None; at = premises[at].next) {
        const PremiseValues v = ValuesOf(texts.Get(premises[at].text), common);
        const std::string_view org = v.own[0], building = v.own[1], number = v.own[2], road = v.own[3], locality = v.own[4];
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
        for (std::string_view field : {v.place[0], v.place[1], postcode.Shown(), postcode.Raw(), v.place[2], v.own[5],
                                       std::string_view(households, size_t(householdsSize)), v.own[6], v.place[3],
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
void ComposeStreet(const PostcodeEntry &pc, const std::vector<PremiseEntry> &premises, const TextStore &texts, std::string &text)
{
    std::array<std::string_view, 4> common;
    SplitBars(texts.Get(pc.common), common);
    const PostcodeForms postcode(pc.key);
    const PremiseValues first = ValuesOf(texts.Get(premises[pc.first].text), common);
    text.clear();
    for (std::string_view field : {first.own[3], first.own[4], std::string_view(), common[0], common[1], postcode.Shown(),
                                   common[2], postcode.Raw()}) {
        Append(text, field);
        text += '|';
    }
    Append(text, common[3]);
}

// Writes one text per postcode, in the order given, into a table of a data file. The texts
// are made and scrambled by worker threads, a block of postcodes at a time, while this thread
// inserts the blocks in their order; at most a few blocks wait at any time.
bool WriteTexts(OutputFile &file, const char *insertSql, const std::vector<uint32_t> &order,
                const std::vector<PostcodeEntry> &postcodes, const std::string &update, int workers,
                const std::function<void(const PostcodeEntry &, std::string &)> &compose, QString &error)
{
    constexpr size_t BlockPostcodes = 4096;
    struct Block {
        std::string bytes;
        std::string keys;  // seven characters each
        std::vector<uint32_t> ends;
        bool ready = false;
    };
    const size_t blockCount = (order.size() + BlockPostcodes - 1) / BlockPostcodes;
    const size_t window = size_t(workers) * 2;
    std::vector<Block> blocks(blockCount);
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextBlock = 0, inserted = 0;
    bool stop = false;
    const auto &table = library::ScrambleTable::BuiltIn();

    auto work = [&] {
        std::string text;
        for (;;) {
            size_t b;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || nextBlock >= blockCount || nextBlock < inserted + window; });
                if (stop || nextBlock >= blockCount)
                    return;
                b = nextBlock++;
            }
            Block block;
            const size_t end = std::min(order.size(), (b + 1) * BlockPostcodes);
            for (size_t i = b * BlockPostcodes; i < end; ++i) {
                const uint64_t key = postcodes[order[i]].key;
                for (int k = 0; k < 7; ++k)
                    block.keys += char((key >> (8 * (7 - k))) & 0xFF);
                compose(postcodes[order[i]], text);
                block.bytes += text;
                block.ends.push_back(uint32_t(block.bytes.size()));
            }
            table.ScrambleBytes(block.bytes);
            block.ready = true;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                blocks[b] = std::move(block);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);

    bool ok = true;
    {
        // Rows go in a few dozen per statement: fewer steps of the statement machine per row.
        constexpr size_t RowsPerStatement = 64;
        std::string many = std::string(insertSql) + "(?,?,?)";
        for (size_t i = 1; i < RowsPerStatement; ++i)
            many += ",(?,?,?)";
        Insert manyRows(file.Handle(), many.c_str());
        Insert oneRow(file.Handle(), (std::string(insertSql) + "(?,?,?)").c_str());
        for (size_t b = 0; b < blockCount && ok; ++b) {
            Block block;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return blocks[b].ready; });
                block = std::move(blocks[b]);
                blocks[b] = Block();
            }
            size_t start = 0;
            for (size_t i = 0; i < block.ends.size() && ok;) {
                const bool batch = i + RowsPerStatement <= block.ends.size();
                Insert &row = batch ? manyRows : oneRow;
                const size_t rows = batch ? RowsPerStatement : 1;
                for (size_t r = 0; r < rows; ++r, ++i) {
                    const int column = int(r) * 3;
                    row.Text(column + 1, std::string_view(block.keys).substr(i * 7, 7));
                    row.Text(column + 2, std::string_view(block.bytes).substr(start, block.ends[i] - start));
                    row.Text(column + 3, update);
                    start = block.ends[i];
                }
                if (!row.Run()) {
                    error = QStringLiteral("Cannot write the postcodes from ")
                          + QString::fromLatin1(block.keys.data() + (i - rows) * 7, 7) + QStringLiteral(": ")
                          + QString::fromUtf8(sqlite3_errmsg(file.Handle()));
                    ok = false;
                }
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                inserted = b + 1;
            }
            changed.notify_all();
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread &t : threads)
        t.join();
    return ok;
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

enum AddressColumn { Postcode, Organisation, Building, Number, Street, Locality, Town, County, Country, Mailsort, Dps, SmallOrg };

// The rows of one chunk of the address file, taken apart: per row its key and its premise and
// common texts (see PremiseEntry and PostcodeEntry), one after the other in `text`.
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

    TextStore texts;
    std::vector<PostcodeEntry> postcodes;
    std::vector<PremiseEntry> premises;
    KeyIndex index;
    bool full = false;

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
            const std::string_view commonText(chunk.text.data() + r.premiseEnd, r.commonEnd - r.premiseEnd);
            start = r.commonEnd;
            ++result.addressRows;
            uint32_t at = index.Find(r.key, postcodes);
            uint32_t text;
            if (at == None) {
                at = uint32_t(postcodes.size());
                postcodes.push_back({r.key, texts.Add(commonText, full), None, None, 0});
                index.Add(r.key, at, postcodes);
                text = texts.Add(premiseText, full);
            } else if (texts.Get(postcodes[at].common) != commonText) {
                // A row whose town, county, country or mailsort differ from the first row of
                // its postcode keeps its own.
                std::string own(premiseText);
                own += '\x1e';
                own += commonText;
                text = texts.Add(own, full);
            } else {
                text = texts.Add(premiseText, full);
            }
            const uint32_t premise = uint32_t(premises.size());
            premises.push_back({text, None});
            if (full || premises.size() >= None - 1)
                return false;
            PostcodeEntry &pc = postcodes[at];
            if (pc.last == None)
                pc.first = premise;
            else
                premises[pc.last].next = premise;
            pc.last = premise;
            ++pc.count;
        }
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
        if (!gather(*oldest)) {
            result.error = QStringLiteral("The address file is too large: ") + path;
            ok = false;
        } else if (!oldest->failure.isEmpty()) {
            result.error = oldest->failure;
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
    if (!ok)
        return false;

    index = KeyIndex();  // no longer needed
    // In key order, so each table grows at its end.
    std::vector<uint32_t> order(postcodes.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&postcodes](uint32_t a, uint32_t b) { return postcodes[a].key < postcodes[b].key; });

    QString error;
    auto fullFile = std::make_unique<OutputFile>(options.outputFolder, FullDataFile, FullLoadSql, error);
    auto streetFile = std::make_unique<OutputFile>(options.outputFolder, ThoroughfareDataFile, ThoroughfareLoadSql, error);
    if (!fullFile->IsOpen() || !streetFile->IsOpen()) {
        result.error = error;
        return false;
    }
    // The two files are written side by side.
    const std::string update = options.date.toStdString();
    const bool written = BothAtOnce(
        [&](QString &error) {
            return WriteTexts(*fullFile, "INSERT INTO PAF_FULLAddress (FT_Postcode, FT_Address, FT_Update) VALUES ", order,
                              postcodes, update, workers,
                              [&](const PostcodeEntry &pc, std::string &text) { ComposeFull(pc, premises, texts, text); }, error);
        },
        [&](QString &error) {
            return WriteTexts(*streetFile, "INSERT INTO PAF_StreetAddress (FT_Postcode, FT_Address, FT_Update) VALUES ", order,
                              postcodes, update, 1,
                              [&](const PostcodeEntry &pc, std::string &text) { ComposeStreet(pc, premises, texts, text); }, error);
        },
        result.error);
    if (!written)
        return false;
    result.postcodes = qint64(postcodes.size());
    // The rows are written: their memory goes before the key indexes are built, side by side.
    texts = TextStore();
    std::vector<PostcodeEntry>().swap(postcodes);
    std::vector<PremiseEntry>().swap(premises);
    std::vector<uint32_t>().swap(order);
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
    auto out = std::make_unique<OutputFile>(options.outputFolder, PostZonDataFile, library::PostZonSchemaSql, error);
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
        while (csv.Next(row)) {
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
            ++result.postzonRows;
        }
    }
    if (csv.Failed()) {
        result.error = csv.Failure();
        return false;
    }
    if (!out->Finish(options.date, library::PostZonIndexSql, result.error))
        return false;
    outputs.push_back(std::move(out));
    return true;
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
    // Every file is finished before any replaces an old one: a failure leaves the folder as it was.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    if (!options.addressesCsv.isEmpty() && !BuildAddresses(options, result, outputs))
        return result;
    if (!options.postzonCsv.isEmpty() && !BuildPostZon(options, result, outputs))
        return result;
    for (auto &file : outputs)
        if (!file->Install(result.error))
            return result;
    result.ok = true;
    return result;
}

} // namespace korval::databuilder
