#include "tools/databuilder/builder.h"

#include "library/localdata.h"
#include "library/tavolypostcode.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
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

// A CSV file read in pieces and handed out record by record; a record may span lines inside
// quotes. A malformed record stops the reading with the line where it began and the reason.
class CsvReader {
public:
    bool Open(const QString &path, QString &error)
    {
        m_path = path;
        m_file.reset(std::fopen(QFile::encodeName(path).constData(), "rb"));
        if (!m_file) {
            error = QStringLiteral("Cannot read ") + path;
            return false;
        }
        m_buffer.resize(1 << 20);
        Fill();
        // A byte order mark says only that the text is UTF-8.
        if (m_end - m_pos >= 3 && std::string_view(m_buffer.data() + m_pos, 3) == "\xEF\xBB\xBF")
            m_pos += 3;
        return true;
    }

    // The next record's fields; false at the end of the file or on a malformed record (then
    // Failure() says why, naming the file and the line).
    bool Next(std::vector<std::string> &fields)
    {
        m_fieldCount = 0;
        for (;;) {
            if (m_pos >= m_end && !Fill())
                return false;
            m_recordLine = ++m_line;
            if (!ReadRecord())
                return false;
            // A blank line holds no record.
            if (m_fieldCount == 1 && m_fields[0].empty())
                continue;
            for (size_t i = 0; i < m_fieldCount; ++i)
                if (!IsUtf8(m_fields[i]))
                    return Fail(QStringLiteral("the text is not UTF-8"));
            fields.resize(m_fieldCount);
            for (size_t i = 0; i < m_fieldCount; ++i)
                fields[i].swap(m_fields[i]);
            return true;
        }
    }
    const QString &Failure() const { return m_failure; }
    bool Failed() const { return !m_failure.isEmpty(); }
    qint64 Line() const { return m_recordLine; }

    // A failure of the current record: file, line and reason.
    bool Fail(const QString &why)
    {
        m_failure = m_path + QStringLiteral(", line ") + QString::number(m_recordLine) + QStringLiteral(": ") + why;
        return false;
    }

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };

    bool Fill()
    {
        m_pos = 0;
        m_end = m_file ? std::fread(m_buffer.data(), 1, m_buffer.size(), m_file.get()) : 0;
        if (m_end == 0 && m_file && std::ferror(m_file.get()))
            m_failure = QStringLiteral("Cannot read ") + m_path;
        return m_end > 0;
    }
    int Get()
    {
        if (m_pos >= m_end && !Fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_pos++]);
    }
    int Peek()
    {
        if (m_pos >= m_end && !Fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_pos]);
    }
    std::string &NewField()
    {
        if (m_fields.size() <= m_fieldCount)
            m_fields.emplace_back();
        std::string &f = m_fields[m_fieldCount++];
        f.clear();
        return f;
    }

    // One record up to its line end (or the end of the file).
    bool ReadRecord()
    {
        std::string *field = &NewField();
        for (;;) {
            // Unquoted runs are copied a buffer at a time.
            if (m_pos < m_end && field->empty() && m_buffer[m_pos] == '"') {
                ++m_pos;
                if (!ReadQuoted(*field))
                    return false;
                const int after = Peek();
                if (after == ',') {
                    ++m_pos;
                    field = &NewField();
                    continue;
                }
                if (after == '\r' || after == '\n' || after == -1) {
                    EndLine();
                    return !Failed();
                }
                return Fail(QStringLiteral("text after the closing quote of a field"));
            }
            const char *start = m_buffer.data() + m_pos;
            const char *stop = start;
            const char *limit = m_buffer.data() + m_end;
            while (stop < limit && *stop != ',' && *stop != '\n' && *stop != '\r' && *stop != '"')
                ++stop;
            field->append(start, size_t(stop - start));
            m_pos += size_t(stop - start);
            if (stop == limit) {
                if (!Fill())
                    return !Failed();  // the last line without a line end
                continue;
            }
            const char c = *stop;
            if (c == '"')
                return Fail(QStringLiteral("a quote inside a field that does not begin with one"));
            ++m_pos;
            if (c == ',') {
                field = &NewField();
                continue;
            }
            if (c == '\r' && Peek() == '\n')
                ++m_pos;
            return true;
        }
    }
    bool ReadQuoted(std::string &field)
    {
        for (;;) {
            const int c = Get();
            if (c == -1)
                return Fail(QStringLiteral("a quoted field is not closed"));
            if (c == '"') {
                if (Peek() == '"') {
                    ++m_pos;
                    field += '"';
                    continue;
                }
                return true;
            }
            if (c == '\n')
                ++m_line;
            field += char(c);
        }
    }
    void EndLine()
    {
        const int c = Get();
        if (c == '\r' && Peek() == '\n')
            ++m_pos;
    }

    QString m_path;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::vector<char> m_buffer;
    size_t m_pos = 0, m_end = 0;
    qint64 m_line = 0, m_recordLine = 0;
    std::vector<std::string> m_fields;
    size_t m_fieldCount = 0;
    QString m_failure;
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
    Columns(const std::vector<std::string> &header, std::initializer_list<const char *> names) : m_count(header.size())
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
    size_t Count() const { return m_count; }
    std::string_view Get(const std::vector<std::string> &row, size_t column) const
    {
        const int at = m_index[column];
        return at >= 0 ? Trimmed(row[size_t(at)]) : std::string_view();
    }

private:
    std::vector<int> m_index;
    size_t m_count;
};

// A CSV file with its header read; false when it cannot be read or has no header.
bool OpenCsv(CsvReader &csv, const QString &path, const QString &what, std::vector<std::string> &header, QString &error)
{
    if (!csv.Open(path, error))
        return false;
    if (!csv.Next(header)) {
        error = csv.Failed() ? csv.Failure() : QStringLiteral("The ") + what + QStringLiteral(" file is empty: ") + path;
        return false;
    }
    return true;
}

// Checks a record's field count against the header.
bool CheckFieldCount(CsvReader &csv, const Columns &col, const std::vector<std::string> &row)
{
    if (row.size() == col.Count())
        return true;
    return csv.Fail(QStringLiteral("%1 fields where the header names %2").arg(row.size()).arg(col.Count()));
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

std::string UnpackKey(uint64_t packed)
{
    std::string key;
    for (int i = 7; i >= 0; --i) {
        const char c = char((packed >> (8 * i)) & 0xFF);
        if (c)
            key += c;
    }
    return key;
}

// "KV1 2AB" from the key "KV1 2AB" and "KV12 3AB" from "KV123AB".
std::string DisplayPostcode(const std::string &key)
{
    std::string outward(Trimmed(std::string_view(key).substr(0, 4)));
    return outward + ' ' + key.substr(4);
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
        if (sqlite3_open_v2(QFile::encodeName(m_temp).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            error = QStringLiteral("Cannot create ") + m_temp;
            Close();
            return;
        }
        if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                  " PRAGMA cache_size=-16384;",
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

// One prepared insert of a few columns.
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

// --- Addresses --------------------------------------------------------------------------------------

// A field text for the address text: the separators of the address text and control
// characters become blanks.
void AppendClean(std::string &out, std::string_view s)
{
    for (char c : s)
        out += (c == '|' || c == '{' || c == '}' || c == '!' || static_cast<unsigned char>(c) < 32) ? ' ' : c;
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
        if ((m_count + 1) * 2 > m_slots.size())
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

// Splits a stored text at "|" into `parts` (views into the text).
void SplitBars(std::string_view text, std::vector<std::string_view> &parts)
{
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Writes the full-address text of one postcode into `text` and its street text into `street`.
//
// Full-address text: "{" premises "}" common. A premise is its organisation and its address
// lines that are not empty, each after a "|" (the form the list search shows and filters),
// then the record mark and the premise's own 14-field record, so that every value of the
// premise's row reaches its record. The common part is town | county | postcode | postcode
// without its blank | (empty): the list line of a premise reads its premise text and then
// these words, and the last word, the postcode without its blank, is the one the list search
// drops.
void ComposePostcode(const PostcodeEntry &pc, const std::vector<PremiseEntry> &premises, const TextStore &texts,
                     std::string &text, std::string &street)
{
    static thread_local std::vector<std::string_view> premise, common, own;
    const std::string key = UnpackKey(pc.key);
    const std::string postcode = DisplayPostcode(key);
    std::string raw = key;
    std::erase(raw, ' ');
    SplitBars(texts.Get(pc.common), common);  // town, county, country, mailsort
    const std::string households = std::to_string(pc.count);

    text.clear();
    text += '{';
    bool firstPremise = true;
    for (uint32_t at = pc.first; at != None; at = premises[at].next) {
        std::string_view stored = texts.Get(premises[at].text);
        const size_t mark = stored.find('\x1e');
        const std::vector<std::string_view> *place = &common;
        if (mark != std::string_view::npos) {
            SplitBars(stored.substr(mark + 1), own);
            place = &own;
            stored = stored.substr(0, mark);
        }
        SplitBars(stored, premise);  // organisation, building, number, street, locality, dps, small org
        const std::string_view org = premise[0], building = premise[1], number = premise[2], road = premise[3],
                               locality = premise[4], dps = premise[5], smallOrg = premise[6];
        std::string numberStreet(number);
        if (!number.empty() && !road.empty())
            numberStreet += ' ';
        numberStreet += road;
        std::string_view lines[3];
        int n = 0;
        for (std::string_view line : {building, std::string_view(numberStreet), locality})
            if (!line.empty())
                lines[n++] = line;

        text += org;
        for (int i = 0; i < n; ++i) {
            text += '|';
            text += lines[i];
        }
        if (n == 0)
            text += '|';
        text += library::PremiseRecordMark;
        for (std::string_view field : {org, lines[0], lines[1], lines[2], (*place)[0], (*place)[1], std::string_view(postcode),
                                       std::string_view(raw), (*place)[2], dps, std::string_view(households), smallOrg,
                                       (*place)[3], std::string_view()}) {
            text += field;
            text += '|';
        }
        text += '!';

        if (firstPremise) {
            // The street file: street | locality | | town | county | postcode | country | raw | mailsort.
            street.clear();
            for (std::string_view field : {road, locality, std::string_view(), common[0], common[1],
                                           std::string_view(postcode), common[2], std::string_view(raw)}) {
                street += field;
                street += '|';
            }
            street += common[3];
            firstPremise = false;
        }
    }
    text += '}';
    for (std::string_view field : {common[0], common[1], std::string_view(postcode), std::string_view(raw)}) {
        text += field;
        text += '|';
    }
}

bool BuildAddresses(const BuildOptions &options, BuildResult &result, std::vector<std::unique_ptr<OutputFile>> &outputs)
{
    CsvReader csv;
    std::vector<std::string> row;
    if (!OpenCsv(csv, options.addressesCsv, QStringLiteral("address"), row, result.error))
        return false;
    enum { Postcode, Organisation, Building, Number, Street, Locality, Town, County, Country, Mailsort, Dps, SmallOrg };
    const Columns col(row, {"postcode", "organisation", "building", "number", "street", "locality", "town", "county",
                            "country", "mailsort", "delivery_point_suffix", "small_org"});
    if (!col.Has(Postcode)) {
        result.error = QStringLiteral("The address file has no postcode column: ") + options.addressesCsv;
        return false;
    }

    TextStore texts;
    std::vector<PostcodeEntry> postcodes;
    std::vector<PremiseEntry> premises;
    KeyIndex index;
    std::string premiseText, commonText;
    bool full = false;
    while (csv.Next(row)) {
        if (!CheckFieldCount(csv, col, row))
            break;
        const std::string compact = CompactPostcode(col.Get(row, Postcode));
        if (compact.empty()) {
            csv.Fail(QStringLiteral("not a postcode: \"") + QString::fromUtf8(col.Get(row, Postcode).data(), qsizetype(col.Get(row, Postcode).size()))
                     + QLatin1Char('"'));
            break;
        }
        const std::string key = compact.substr(0, compact.size() - 3) + std::string(7 - compact.size(), ' ')
                              + compact.substr(compact.size() - 3);
        const uint64_t packed = PackKey(key);
        ++result.addressRows;

        commonText.clear();
        for (size_t c : {size_t(Town), size_t(County), size_t(Country), size_t(Mailsort)}) {
            if (c != Town)
                commonText += '|';
            AppendClean(commonText, col.Get(row, c));
        }
        premiseText.clear();
        for (size_t c : {size_t(Organisation), size_t(Building), size_t(Number), size_t(Street), size_t(Locality),
                         size_t(Dps), size_t(SmallOrg)}) {
            if (c != Organisation)
                premiseText += '|';
            AppendClean(premiseText, col.Get(row, c));
        }
        if (premiseText.size() > 30000 || commonText.size() > 30000) {
            csv.Fail(QStringLiteral("the row is too long"));
            break;
        }
        uint32_t at = index.Find(packed, postcodes);
        if (at == None) {
            at = uint32_t(postcodes.size());
            postcodes.push_back({packed, texts.Add(commonText, full), None, None, 0});
            index.Add(packed, at, postcodes);
        } else if (texts.Get(postcodes[at].common) != commonText) {
            // A row whose town, county, country or mailsort differ from the first row of its
            // postcode keeps its own.
            premiseText += '\x1e';
            premiseText += commonText;
        }
        const uint32_t premise = uint32_t(premises.size());
        premises.push_back({texts.Add(premiseText, full), None});
        if (full || premises.size() >= None - 1) {
            csv.Fail(QStringLiteral("the address file is too large"));
            break;
        }
        PostcodeEntry &pc = postcodes[at];
        if (pc.last == None)
            pc.first = premise;
        else
            premises[pc.last].next = premise;
        pc.last = premise;
        ++pc.count;
    }
    if (csv.Failed()) {
        result.error = csv.Failure();
        return false;
    }

    // In key order, so each table grows at its end.
    std::vector<uint32_t> order(postcodes.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&postcodes](uint32_t a, uint32_t b) { return postcodes[a].key < postcodes[b].key; });

    QString error;
    auto fullFile = std::make_unique<OutputFile>(options.outputFolder, FullDataFile, library::FullSchemaSql, error);
    auto streetFile = std::make_unique<OutputFile>(options.outputFolder, ThoroughfareDataFile, library::ThoroughfareSchemaSql, error);
    if (!fullFile->IsOpen() || !streetFile->IsOpen()) {
        result.error = error;
        return false;
    }
    {
        Insert fullRow(fullFile->Handle(), "INSERT INTO PAF_FULLAddress (FT_Postcode, FT_Address, FT_Update) VALUES (?1, ?2, ?3)");
        Insert streetRow(streetFile->Handle(), "INSERT INTO PAF_StreetAddress (FT_Postcode, FT_Address, FT_Update) VALUES (?1, ?2, ?3)");
        const std::string update = options.date.toStdString();
        const auto &table = library::ScrambleTable::BuiltIn();
        std::string text, street;
        for (uint32_t at : order) {
            const PostcodeEntry &pc = postcodes[at];
            const std::string key = UnpackKey(pc.key);
            ComposePostcode(pc, premises, texts, text, street);
            table.ScrambleBytes(text);
            table.ScrambleBytes(street);
            fullRow.Text(1, key);
            fullRow.Text(2, text);
            fullRow.Text(3, update);
            streetRow.Text(1, key);
            streetRow.Text(2, street);
            streetRow.Text(3, update);
            if (!fullRow.Run() || !streetRow.Run()) {
                result.error = QStringLiteral("Cannot write the postcode ") + QString::fromStdString(key);
                return false;
            }
        }
    }
    result.postcodes = qint64(postcodes.size());
    if (!fullFile->Finish(options.date, nullptr, result.error) || !streetFile->Finish(options.date, nullptr, result.error))
        return false;
    outputs.push_back(std::move(fullFile));
    outputs.push_back(std::move(streetFile));
    return true;
}

bool BuildPostZon(const BuildOptions &options, BuildResult &result, std::vector<std::unique_ptr<OutputFile>> &outputs)
{
    CsvReader csv;
    std::vector<std::string> row;
    if (!OpenCsv(csv, options.postzonCsv, QStringLiteral("postcode geography"), row, result.error))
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
            if (!CheckFieldCount(csv, col, row))
                break;
            const std::string compact = CompactPostcode(col.Get(row, 0));
            if (compact.empty()) {
                csv.Fail(QStringLiteral("not a postcode: \"") + QString::fromUtf8(col.Get(row, 0).data(), qsizetype(col.Get(row, 0).size()))
                         + QLatin1Char('"'));
                break;
            }
            insert.Text(1, PostcodeKey(compact));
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
