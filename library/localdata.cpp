#include "library/localdata.h"

#include "common/text.h"
#include "library/reply.h"
#include "library/tavolypostcode.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <mutex>

namespace korval::library {

// --- Substitution table -------------------------------------------------------------------------

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

std::optional<ScrambleTable> ScrambleTable::Parse(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ScrambleTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    ScrambleTable table;
    for (int i = 0; i < 128; ++i) {
        table.m_forward[i] = 0;
        table.m_backward[i] = 0;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(QStringLiteral("a line without \"=\": ") + line);
        const QString plain = line.left(eq), stored = line.mid(eq + 1);
        if (plain.size() != stored.size())
            return fail(QStringLiteral("the two sides differ in length: ") + line);
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const QChar p = plain.at(i), s = stored.at(i);
            const bool digits = IsAsciiDigit(p) && IsAsciiDigit(s);
            const bool letters = IsAsciiLetter(p) && IsAsciiLetter(s);
            if (!digits && !letters)
                return fail(QStringLiteral("digits must map to digits and letters to letters: ") + line);
            if (table.m_forward[p.unicode()] || table.m_backward[s.unicode()])
                return fail(QStringLiteral("a character is mapped twice: ") + line);
            table.m_forward[p.unicode()] = s.unicode();
            table.m_backward[s.unicode()] = p.unicode();
        }
    }
    for (char16_t c = 0; c < 128; ++c) {
        const QChar q(c);
        if ((IsAsciiDigit(q) || IsAsciiLetter(q)) && !table.m_forward[c])
            return fail(QStringLiteral("no mapping for ") + q);
    }
    return table;
}

const ScrambleTable &ScrambleTable::BuiltIn()
{
    static const ScrambleTable table = [] {
        QString error;
        auto parsed = Parse(QString::fromUtf8(BuiltInScrambleTableText()), &error);
        Q_ASSERT_X(parsed, "ScrambleTable", qPrintable(error));
        return parsed ? *parsed : ScrambleTable{};
    }();
    return table;
}

namespace {

// Each ASCII character that the table maps, through the table; every other character as it is.
QString MapThrough(const std::array<char16_t, 128> &table, const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 128 && table[c.unicode()])
            c = QChar(table[c.unicode()]);
    return out;
}

} // namespace

QString ScrambleTable::Scramble(const QString &plain) const
{
    return MapThrough(m_forward, plain);
}

void ScrambleTable::ScrambleBytes(std::string &utf8) const
{
    std::array<char, 256> map;
    for (int u = 0; u < 256; ++u)
        map[size_t(u)] = u < 128 && m_forward[size_t(u)] ? char(m_forward[size_t(u)]) : char(u);
    for (char &c : utf8)
        c = map[static_cast<unsigned char>(c)];
}

QString ScrambleTable::Unscramble(const QString &stored) const
{
    return MapThrough(m_backward, stored);
}

QString UnscrambleText(const QString &text)
{
    return ScrambleTable::BuiltIn().Unscramble(text);
}

// --- Files and queries ----------------------------------------------------------------------------

bool IsRegularDataFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Read-only connections to the data files, kept open on the thread that made them so that a
// lookup after a lookup does not open the file and read its schema again. One is used again
// only while its path names the same file, unchanged since it was opened (device, inode, size,
// times of the last change); a file replaced or written since is opened afresh.
struct KeptConnection {
    QString path;
    struct stat seen {};
    sqlite3 *db = nullptr;
    bool lent = false;
};

namespace {

struct KeptConnections {
    std::array<KeptConnection, 3> entries;  // one for each data file
    ~KeptConnections()
    {
        for (KeptConnection &k : entries)
            if (k.db)
                sqlite3_close(k.db);
    }
};

thread_local KeptConnections t_kept;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool IsKeptDataFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name == FullDataFile || name == ThoroughfareDataFile || name == PostZonDataFile;
}

} // namespace

DataFile::DataFile(const QString &path, bool writable) : m_path(path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_refusal = QFileInfo::exists(path) ? QStringLiteral("not a regular file") : QStringLiteral("the file does not exist");
        return;
    }
    const bool keep = !writable && IsKeptDataFile(path);
    if (keep) {
        for (KeptConnection &k : t_kept.entries) {
            if (!k.db || k.lent || k.path != path)
                continue;
            if (SameFile(k.seen, st)) {
                k.lent = true;
                m_db = k.db;
                m_kept = &k;
                return;
            }
            sqlite3_close(k.db);
            k.db = nullptr;
        }
    }
    const int flags = writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // A lookup waits briefly for a file that an update is writing, then fails.
    sqlite3_busy_timeout(m_db, 500);
    if (keep) {
        KeptConnection *slot = nullptr;
        for (KeptConnection &k : t_kept.entries)
            if (!k.lent && (!slot || !k.db))
                slot = &k;
        if (slot) {
            if (slot->db)
                sqlite3_close(slot->db);
            *slot = {path, st, m_db, true};
            m_kept = slot;
        }
    }
}

DataFile::~DataFile()
{
    if (m_kept)
        m_kept->lent = false;
    else if (m_db)
        sqlite3_close(m_db);
}

QString DataFile::ErrorText() const
{
    if (!m_refusal.isEmpty())
        return m_refusal;
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("the data file cannot be opened");
}

QString DataFile::FailureText() const
{
    return QStringLiteral("The data file could not be read: ") + m_path + QStringLiteral(" (") + ErrorText()
         + QLatin1Char(')');
}

Query::Query(const DataFile &file, const char *sql)
{
    if (!file.IsOpen() || sqlite3_prepare_v2(file.Handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_failed = true;
    }
}

Query::~Query()
{
    sqlite3_finalize(m_stmt);
}

void Query::Bind(int index, const QString &value)
{
    if (!m_stmt)
        return;
    const QByteArray utf8 = value.toUtf8();
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
}

void Query::Bind(int index, double value)
{
    if (m_stmt && sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        m_failed = true;
}

bool Query::Next()
{
    if (!m_stmt || m_failed)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_failed = true;
    return false;
}

void Query::Reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

QString Query::Text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

double Query::Number(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

bool Query::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Query::ValueText(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return NumberText(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QString();
    default:
        return Text(column);
    }
}

// The address tables are keyed by the postcode alone (no separate key index), so a lookup
// reads one B-tree.
const char *const FullSchemaSql =
    "CREATE TABLE PAF_FULLAddress (FT_Postcode TEXT COLLATE NOCASE PRIMARY KEY NOT NULL,"
    " FT_Address TEXT, FT_Update TEXT) WITHOUT ROWID;"
    "CREATE TABLE version (id INTEGER PRIMARY KEY, Text TEXT);";
const char *const ThoroughfareSchemaSql =
    "CREATE TABLE PAF_StreetAddress (FT_Postcode TEXT COLLATE NOCASE PRIMARY KEY NOT NULL,"
    " FT_Address TEXT, FT_Update TEXT) WITHOUT ROWID;"
    "CREATE TABLE version (id INTEGER PRIMARY KEY, Text TEXT);";
const char *const PostZonSchemaSql =
    "CREATE TABLE PAF_PostZon (PZ_Postcode TEXT COLLATE NOCASE PRIMARY KEY NOT NULL,"
    " PZ_IntroductionDate TEXT, PZ_GridRefEast TEXT, PZ_GridRefNorth TEXT, PZ_County TEXT,"
    " PZ_District TEXT, PZ_Ward TEXT, PZ_UserType TEXT, PZ_GridStatus TEXT, PZ_Country TEXT,"
    " PZ_WardStatus TEXT, PZ_NHS_Code TEXT, PZ_NHS_Region TEXT, PZ_Long REAL, PZ_Lat REAL,"
    " PZ_OSRef TEXT COLLATE NOCASE, PZ_Update TEXT);"
    "CREATE TABLE version (id INTEGER PRIMARY KEY, Text TEXT);";

const char *const PostZonIndexSql =
    "CREATE INDEX PAF_PostZon_Position ON PAF_PostZon (PZ_Lat, PZ_Long);"
    "CREATE INDEX PAF_PostZon_OSRef ON PAF_PostZon (PZ_OSRef);";

// --- Text routines ----------------------------------------------------------------------------

bool IsAllNumeric(const QString &value)
{
    for (QChar c : value)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

bool StartsLetterLetterDigit(const QString &text)
{
    auto digitAt = [&text](int i) { return i < text.size() && IsAsciiDigit(text.at(i)); };
    return !digitAt(0) && !digitAt(1) && digitAt(2);
}

SimpleDate DateFromYYYYMMDD(const QString &value)
{
    if (value.isEmpty())
        return {};
    if (value.at(0).unicode() < 33)
        return {1900, 1, 1};
    bool okY = false, okM = false, okD = false;
    SimpleDate d{value.left(4).toInt(&okY), value.mid(4, 2).toInt(&okM), value.right(2).toInt(&okD)};
    if (!okY || !okM || !okD || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return {};
    return d;
}

QString CollapseBlankRuns(QString text)
{
    text.replace(QLatin1String("   "), QLatin1String(" "));
    text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QString PadAddressFields(QString &premise, QString &commonFields)
{
    premise.replace(QLatin1String("||"), QLatin1String("|"));
    const QString first = GetField(commonFields, true, QStringLiteral("|"));
    if (!first.isEmpty())
        premise += QLatin1Char(' ') + first + QLatin1Char('|');
    const int d = 14 - (CountOccurrences(premise, QStringLiteral("|")) + CountOccurrences(commonFields, QStringLiteral("|")));
    if (d < 0) {
        for (int i = 0; i < -d; ++i)
            GetField(commonFields, true, QStringLiteral("|"));
    } else if (d > 0) {
        commonFields = QString(d, QLatin1Char('|')) + commonFields;
    }
    return premise + commonFields;
}

FullAddressParts SplitFullAddress(const QString &decoded)
{
    const QString s = decoded + QLatin1Char('|');
    FullAddressParts parts;
    qsizetype c = 0;  // 1-based position of the first "}"; 0 without "{"
    if (s.contains(QLatin1Char('{'))) {
        c = s.indexOf(QLatin1Char('}')) + 1;
        if (c >= 2)
            parts.premiseBlock = s.mid(1, c - 2);
        else  // a "{" without "}": nothing after it is a common field
            c = s.size();
    }
    parts.commonFields = s.mid(c);
    return parts;
}

QStringList PremisesOf(const QString &premiseBlock)
{
    QStringList premises = premiseBlock.split(QLatin1Char('!'));
    premises.removeLast();  // the text after the last "!" is no premise
    return premises;
}

namespace {

// The premise as the list search reads it, and its own record when it carries one.
QString VisiblePremise(const QString &premise, QString *record = nullptr)
{
    const qsizetype mark = premise.indexOf(QLatin1Char(PremiseRecordMark));
    if (record)
        *record = mark < 0 ? QString() : premise.mid(mark + 1);
    return mark < 0 ? premise : premise.left(mark);
}

bool FirstFieldEmpty(const QString &premise)
{
    const qsizetype bar = premise.indexOf(QLatin1Char('|'));
    return bar <= 0;  // no "|" at all counts as empty, as does a leading "|"
}

} // namespace

LocalListRequest ParseListRequest(QString &text)
{
    LocalListRequest r;
    if (text.endsWith(QLatin1Char('['))) {
        text.chop(1);
        r.emptyFirstOnly = true;
    }
    if (text.endsWith(QLatin1Char(']'))) {
        text.chop(1);
        r.nonEmptyFirstOnly = true;
    }
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        const qsizetype second = text.indexOf(QLatin1Char(','), comma + 1);
        // Blanks around either part are no part of a postcode or a house number.
        const QString a = TrimBlanks(text.left(comma));
        const QString b = TrimBlanks(second < 0 ? text.mid(comma + 1) : text.mid(comma + 1, second - comma - 1));
        r.hasHouse = true;
        if (StartsLetterLetterDigit(a)) {
            text = a;
            r.house = b;
        } else {
            text = b;
            r.house = a;
        }
        r.numeric = IsAllNumeric(r.house);
    }
    r.postcode = text;
    return r;
}

int AppendListLines(const LocalListRequest &request, const QString &decodedAddress, QString &listXml)
{
    const FullAddressParts parts = SplitFullAddress(decodedAddress);
    QString suffix = LeftOfNthSeparator(parts.commonFields, QStringLiteral("|"), 5);
    suffix.replace(QLatin1Char('|'), QLatin1Char(' '));
    suffix = CollapseBlankRuns(suffix);

    const QString numberNeedle = QLatin1Char('|') + request.house + QLatin1Char('_');
    const QString dashNeedle = request.house + QLatin1Char('-');
    int added = 0;
    int n = 0;
    for (const QString &stored : PremisesOf(parts.premiseBlock)) {
        ++n;  // every premise has its number, kept or not
        const QString premise = VisiblePremise(stored);
        if (request.hasHouse) {
            bool keep;
            if (request.numeric) {
                QString probe = premise;
                probe.replace(QLatin1Char(' '), QLatin1Char('_'));
                probe = QLatin1Char('|') + probe + QLatin1Char('_');
                keep = probe.contains(numberNeedle, Qt::CaseInsensitive) || premise.contains(dashNeedle, Qt::CaseInsensitive);
            } else {
                keep = premise.contains(request.house, Qt::CaseInsensitive);
            }
            if (!keep)
                continue;
        }
        const bool firstEmpty = FirstFieldEmpty(premise);
        if (request.emptyFirstOnly && !firstEmpty)
            continue;
        if (request.nonEmptyFirstOnly && firstEmpty)
            continue;
        QString line = premise;
        line.replace(QLatin1Char('|'), QLatin1Char(' '));
        line = TrimBlanks(line + QLatin1Char(' ') + suffix);
        const qsizetype lastBlank = line.lastIndexOf(QLatin1Char(' '));
        line = line.left(lastBlank + 1);  // the last word goes, the blank before it stays
        listXml += QStringLiteral("  <record>\r\n    <id>") + request.postcode + QLatin1Char('_') + QString::number(n)
                 + QStringLiteral("_F</id>\r\n    <line>") + line + QStringLiteral("    </line>\r\n  </record>\r\n");
        ++added;
    }
    return added;
}

QString RecordReply(const QString &id, const QString &decodedAddress)
{
    const QString postcodePart = id.section(QLatin1Char('_'), 0, 0);
    const FullAddressParts parts = SplitFullAddress(decodedAddress);
    const QString common = CollapseBlankRuns(parts.commonFields);
    int n = 0;
    for (const QString &p : PremisesOf(parts.premiseBlock)) {
        ++n;
        if (postcodePart + QLatin1Char('_') + QString::number(n) + QStringLiteral("_F") != id)
            continue;
        QString own;
        QString premise = VisiblePremise(p, &own), commonFields = common;
        QString record;
        if (p.contains(QLatin1Char(PremiseRecordMark))) {
            QStringList lead = premise.split(QLatin1Char('|'));
            lead.resize(4);
            record = lead.join(QLatin1Char('|')) + QLatin1Char('|') + own;
            const int bars = CountOccurrences(record, QStringLiteral("|"));
            if (bars < 14)
                record += QString(14 - bars, QLatin1Char('|'));
        } else {
            record = PadAddressFields(premise, commonFields);
        }
        static const char *const tags[] = {"organisation", "line1", "line2", "line3", "town", "county", "postcode",
                                           nullptr, "country", "deliverypointsuffix", "nohouseholds", "smallorg",
                                           "pz_mailsort", "spare"};
        QString reply = QStringLiteral("<confirm>Yes</confirm>\r\n");
        for (const char *tag : tags) {
            const QString field = GetField(record, true, QStringLiteral("|"));
            if (tag)
                reply += TagLine(tag, field);
        }
        return reply + TagLine("errormessage", QString());
    }
    return TagLine("errormessage", QString());
}

} // namespace korval::library
