// The local data files: SQLite files under the names of the data set (PAF_FULL.dat,
// PAF_THOURGHFARE.dat, PAF_POSTZON.dat), their schema, the scrambled address text and the
// algorithms that turn a decoded full-address text into list lines and records. The data
// builder writes the files with the same schema and table.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace korval::library {

// --- The substitution table of the address text -------------------------------------------

// The table text shipped with the library (data/scramble-table.txt, built in).
const char *BuiltInScrambleTableText();

class ScrambleTable {
public:
    // Reads a table text: lines "plain=stored" for the digits and letters; "#" lines and blank
    // lines are skipped. Digits must map to digits and letters to letters, each one-to-one.
    // Nothing on a bad table (`error` says why).
    static std::optional<ScrambleTable> Parse(const QString &text, QString *error = nullptr);
    // The built-in table (parsed once).
    static const ScrambleTable &BuiltIn();

    QString Scramble(const QString &plain) const;
    // The same on UTF-8 bytes in place (only ASCII letters and digits change).
    void ScrambleBytes(std::string &utf8) const;
    QString Unscramble(const QString &stored) const;

private:
    std::array<char16_t, 128> m_forward{};
    std::array<char16_t, 128> m_backward{};
};

// The decoded form of a stored address text, with the built-in table.
QString UnscrambleText(const QString &text);

// --- Files and queries ----------------------------------------------------------------------

// One open data file for the length of one lookup: opened read-only, closed on destruction.
// Every data file and update database is opened here, and only a regular file (also through a
// link) is opened: a FIFO, a device or a folder under a data file's name is refused at once.
// A read-only connection to one of the three data files stays open on its thread for the next
// lookup, used again only while the path names the same file, unchanged.
struct KeptConnection;

class DataFile {
public:
    explicit DataFile(const QString &path, bool writable = false);
    ~DataFile();
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    sqlite3 *Handle() const { return m_db; }
    QString ErrorText() const;
    // Which file could not be read, and why: the error text a failed lookup leaves.
    QString FailureText() const;

private:
    QString m_path;
    QString m_refusal;  // why the file was not opened
    sqlite3 *m_db = nullptr;
    KeptConnection *m_kept = nullptr;  // the thread's kept connection it uses, if any
};

// True when the path names a regular file (links followed); never blocks on a FIFO.
bool IsRegularDataFile(const QString &path);

// One prepared statement; values are bound, never written into the statement text.
class Query {
public:
    Query(const DataFile &file, const char *sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    bool IsReady() const { return m_stmt != nullptr; }
    void Bind(int index, const QString &value);
    void Bind(int index, double value);
    // True while a row is available; false at the end or on a failure (see Failed).
    bool Next();
    bool Failed() const { return m_failed; }
    void Reset();
    QString Text(int column) const;
    double Number(int column) const;
    bool IsNull(int column) const;
    // A column as the text a reply carries: numbers in the C locale, shortest form.
    QString ValueText(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
};

// The schema of each file: tables, columns, key columns compared without case, the version table.
extern const char *const FullSchemaSql;
extern const char *const ThoroughfareSchemaSql;
extern const char *const PostZonSchemaSql;
// The indexes of the PostZon file beyond its key: the position box search and the grid reference.
extern const char *const PostZonIndexSql;

// --- Text routines of the local road -----------------------------------------------------------

bool IsAllNumeric(const QString &value);
bool StartsLetterLetterDigit(const QString &text);
// 1 January 1900 for a text beginning with a blank or control character; an invalid date on
// other failures.
struct SimpleDate {
    int year = 0, month = 0, day = 0;
    bool operator==(const SimpleDate &) const = default;
};
SimpleDate DateFromYYYYMMDD(const QString &value);

// Builds the 14-field record of a premise; both arguments are consumed as the algorithm says.
QString PadAddressFields(QString &premise, QString &commonFields);

// Replaces every run of three blanks by one, then every run of two blanks by one (one pass each).
QString CollapseBlankRuns(QString text);

// The premise block and common fields of a decoded full-address text (with "|" appended).
struct FullAddressParts {
    QString premiseBlock;
    QString commonFields;
};
FullAddressParts SplitFullAddress(const QString &decoded);

// A premise may carry fields 5 to 14 of its own record (each followed by "|") after this mark;
// its fields 1 to 4 (organisation and three lines) are then the premise's fields before the
// mark. The data builder writes it, so that the values that differ from premise to premise
// (delivery-point suffix, small-organisation marker, and any other) reach the record exactly.
// The list line and the house filters read only the premise text before the mark; a premise
// without the mark gets its record from the common fields (PadAddressFields).
constexpr char PremiseRecordMark = '\x1f';

// The premises of a premise block, each without its "!" (a last one without "!" is dropped).
QStringList PremisesOf(const QString &premiseBlock);

// Local list building on the text of one row: appends "<record>" elements to `listXml`,
// returns the number added. `postcode` is the postcode as given, `houseFilter` the parsed house
// part (see LocalListRequest).
struct LocalListRequest {
    QString postcode;        // the postcode part of the caller's text
    bool hasHouse = false;   // a house part was given
    bool numeric = false;    // the house part is a number (an empty one included)
    QString house;           // the house part, its blanks around it trimmed
    bool emptyFirstOnly = false;     // "[": premises with an empty first field
    bool nonEmptyFirstOnly = false;  // "]": premises with a non-empty first field
};
// Takes the markers and house part off the caller's text (which becomes the postcode).
LocalListRequest ParseListRequest(QString &text);
int AppendListLines(const LocalListRequest &request, const QString &decodedAddress, QString &listXml);

// The reply of a local record fetch for `id` from the decoded text of its postcode's row.
QString RecordReply(const QString &id, const QString &decodedAddress);

} // namespace korval::library
