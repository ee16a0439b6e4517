#include "library/updates.h"

#include "common/files.h"
#include "common/postcode.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "library/localdata.h"
#include "library/reply.h"
#include "library/tavolypostcode.h"
#include "library/webroad.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cstdio>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>

namespace korval::library {

namespace {

const QString TimeOutMessage =
    QStringLiteral("Sorry your internet connection timed out.   Is the internet working? or a firewall blocking service?");

bool HasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// The local file, table, description, key and copied columns of an update type.
struct UpdateType {
    const char *letter;
    const QString &file;
    const char *table;
    const char *description;
    const char *columns;  // the key first, then the columns copied, in their order
};

const UpdateType *FindType(const QString &letter)
{
    static const UpdateType types[] = {
        {"F", FullDataFile, "PAF_FULLAddress", "Full PAF", "FT_Postcode, FT_Address, FT_Update"},
        {"T", ThoroughfareDataFile, "PAF_StreetAddress", "Thourghfare PAF", "FT_Postcode, FT_Address, FT_Update"},
        {"Z", PostZonDataFile, "PAF_PostZon", "PostZon Data",
         "PZ_Postcode, PZ_IntroductionDate, PZ_GridRefEast, PZ_GridRefNorth, PZ_County, PZ_District, PZ_Ward,"
         " PZ_UserType, PZ_GridStatus, PZ_Country, PZ_WardStatus, PZ_NHS_Code, PZ_NHS_Region, PZ_Long, PZ_Lat,"
         " PZ_OSRef, PZ_Update"},
    };
    for (const UpdateType &t : types)
        if (letter == QLatin1String(t.letter))
            return &t;
    return nullptr;
}

QString FormatDataDate(const QString &yyyymmdd)
{
    const SimpleDate d = DateFromYYYYMMDD(yyyymmdd);
    const QDate date(d.year, d.month, d.day);
    return date.isValid() ? QLocale::c().toString(date, QStringLiteral("dd MMM yyyy")) : yyyymmdd;
}

// A name an archive may give a file it holds: one plain name, no folder, nothing hidden.
bool IsPlainEntryName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.')) && !name.contains(QChar(0));
}

bool IsDataFileName(const QString &name)
{
    for (const QString &file : {FullDataFile, ThoroughfareDataFile, PostZonDataFile})
        if (name.compare(file, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The free bytes of the file system that holds `folder`; -1 when it cannot be told.
qint64 FreeBytes(const QString &folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// An update database, opened for reading only with SQLite's defences: the schema is not
// trusted (no function with side effects runs from it), defensive mode, views and triggers
// off, nothing attached, bounded lengths and statements, and a time bound on every step.
class UpdateDatabase {
public:
    static constexpr int Options[] = {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_VIEW,
                                      SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION};

    explicit UpdateDatabase(const QString &path)
    {
        if (!IsRegularDataFile(path)) {
            m_refusal = QStringLiteral("The update file is missing: ") + path;
            return;
        }
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            m_refusal = QStringLiteral("The update file cannot be opened: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        for (int option : Options) {
            const int on = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
            int now = -1;
            if (sqlite3_db_config(m_db, option, on, &now) != SQLITE_OK || now != on) {
                m_refusal = QStringLiteral("The update file cannot be opened safely");
                sqlite3_close(m_db);
                m_db = nullptr;
                return;
            }
        }
        const qint64 longestRow = MaxUpdateAddressTextBytes + 64 * MaxUpdateFieldBytes;
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(longestRow));
        sqlite3_limit(m_db, SQLITE_LIMIT_SQL_LENGTH, 4096);
        sqlite3_limit(m_db, SQLITE_LIMIT_COLUMN, 64);
        sqlite3_limit(m_db, SQLITE_LIMIT_EXPR_DEPTH, 16);
        sqlite3_limit(m_db, SQLITE_LIMIT_COMPOUND_SELECT, 2);
        sqlite3_limit(m_db, SQLITE_LIMIT_VDBE_OP, 10000);
        sqlite3_limit(m_db, SQLITE_LIMIT_FUNCTION_ARG, 4);
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 64);
        sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, 4);
        sqlite3_limit(m_db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
        sqlite3_progress_handler(m_db, 1000, &UpdateDatabase::Progress, this);
        Allow(UpdateDatabaseStepMilliseconds);
        sqlite3_exec(m_db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    }
    ~UpdateDatabase()
    {
        if (m_db)
            sqlite3_close(m_db);
    }
    UpdateDatabase(const UpdateDatabase &) = delete;
    UpdateDatabase &operator=(const UpdateDatabase &) = delete;

    sqlite3 *Handle() const { return m_db; }
    QString Refusal() const { return m_refusal; }

    // Prepares a statement (the first one reads the schema), given up when that runs longer
    // than a step may.
    int Prepare(const char *sql, sqlite3_stmt **stmt)
    {
        Allow(UpdateDatabaseStepMilliseconds);
        return sqlite3_prepare_v2(m_db, sql, -1, stmt, nullptr);
    }
    // One step of a statement, given up when it runs longer than its bound.
    int Step(sqlite3_stmt *stmt, int milliseconds = UpdateDatabaseStepMilliseconds)
    {
        Allow(milliseconds);
        return sqlite3_step(stmt);
    }
    QString ErrorText() const
    {
        if (m_timedOut)
            return QStringLiteral("The update database takes too long to read");
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    }

    // Empty when the database holds `table` as a plain table with exactly `columns` (any
    // order, letter case aside, none hidden or generated); otherwise why not.
    QString ShapeFault(const QString &table, const QStringList &columns)
    {
        const QByteArray name = table.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (Prepare("SELECT type, sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", &stmt) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return QStringLiteral("The update database cannot be read: ") + ErrorText();
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(stmt, sqlite3_finalize);
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int rc = Step(stmt);
        if (rc == SQLITE_DONE)
            return QStringLiteral("The update database holds no table ") + table;
        if (rc != SQLITE_ROW)
            return QStringLiteral("The update database cannot be read: ") + ErrorText();
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))).simplified();
        if (type != QLatin1String("table") || sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            return table + QStringLiteral(" in the update database is not a plain table");
        guard.reset();

        if (Prepare("SELECT name, hidden FROM pragma_table_xinfo(?1)", &stmt) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return QStringLiteral("The update database cannot be read: ") + ErrorText();
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> info(stmt, sqlite3_finalize);
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        std::set<QString> wanted, found;
        for (const QString &column : columns)
            wanted.insert(column.trimmed().toLower());
        bool hidden = false;
        while ((rc = Step(stmt)) == SQLITE_ROW) {
            found.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).toLower());
            hidden = hidden || sqlite3_column_int(stmt, 1) != 0;
        }
        if (rc != SQLITE_DONE)
            return QStringLiteral("The update database cannot be read: ") + ErrorText();
        if (hidden || found != wanted)
            return QStringLiteral("The columns of ") + table
                 + QStringLiteral(" in the update database are not those of the data file");
        return QString();
    }

private:
    void Allow(int milliseconds)
    {
        m_timedOut = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }
    static int Progress(void *self)
    {
        auto *db = static_cast<UpdateDatabase *>(self);
        if (std::chrono::steady_clock::now() < db->m_deadline)
            return 0;
        db->m_timedOut = true;
        return 1;
    }

    sqlite3 *m_db = nullptr;
    QString m_refusal;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now();
    bool m_timedOut = false;
};

// Empty when the current row of an update database holds values the data files take: a key
// in their postcode form, no binary data, texts within their bounds and free of control
// characters, numbers where the file keeps numbers; otherwise what is wrong with it.
QString RowFault(sqlite3_stmt *row, const QStringList &names)
{
    for (int c = 0; c < int(names.size()); ++c) {
        const QString column = names.at(c).trimmed();
        const int type = sqlite3_column_type(row, c);
        if (c == 0) {
            const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(row, 0));
            const std::string_view text(key ? key : "", key ? size_t(sqlite3_column_bytes(row, 0)) : 0);
            if (type != SQLITE_TEXT || !IsPostcodeKey(text))
                return QStringLiteral("a postcode key that is not in the form of the data files: \"")
                     + OneLine(QString::fromUtf8(text.substr(0, 32).data(), qsizetype(text.substr(0, 32).size()))) + u'"';
            continue;
        }
        if (type == SQLITE_BLOB)
            return QStringLiteral("binary data in ") + column;
        const bool number = column == QLatin1String("PZ_Long") || column == QLatin1String("PZ_Lat");
        if (number && type == SQLITE_TEXT)
            return QStringLiteral("a text where ") + column + QStringLiteral(" holds a number");
        const qint64 bound = column == QLatin1String("FT_Address") ? MaxUpdateAddressTextBytes : MaxUpdateFieldBytes;
        if (type == SQLITE_TEXT && sqlite3_column_bytes(row, c) > bound)
            return QStringLiteral("a text too long for ") + column;
        if (type == SQLITE_TEXT
            && HasControlChars(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, c)),
                                                 sqlite3_column_bytes(row, c))))
            return QStringLiteral("a control character in ") + column;
    }
    return QString();
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

} // namespace

// The progress window of an update: a caption, one status line and, while an archive is
// downloaded, the Cancel button that gives the download up (the partial file is deleted).
class UpdateProgressWindow : public QWidget {
public:
    UpdateProgressWindow()
    {
        setObjectName(QStringLiteral("frmInternetAccessForm"));
        setWindowTitle(QStringLiteral("Form1"));
        Label1 = new QLabel(QStringLiteral("Label1"), this);
        Label1->setTextFormat(Qt::PlainText);
        Command1 = new QPushButton(QStringLiteral("Cancel"), this);
        Command1->setObjectName(QStringLiteral("Command1"));
        QObject::connect(Command1, &QPushButton::clicked, this, [] {
            if (TransferRunning())
                InternetAccessForm()->Command1_Click();
        });
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(Label1);
        layout->addWidget(Command1, 0, Qt::AlignRight);
        resize(420, 100);
    }
    QLabel *Label1;
    QPushButton *Command1;
};

// --- The choice dialog --------------------------------------------------------------------------

frmUpdateChoose::frmUpdateChoose(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdateChoose"));
    setWindowTitle(QStringLiteral("Update Local Data"));
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto button = [this](const char *name, const QString &text, int32_t value) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, value] {
            ret = value;
            hide();
            done(QDialog::Accepted);
        });
        return b;
    };
    Label1 = label("Label1", QStringLiteral("This routine will update your Local Postcode Address data"));
    Command1 = button("Command1", QStringLiteral("Download updates from internet"), 2);
    Command2 = button("Command2", QStringLiteral("Apply updates from files already in directory") + QLatin1Char('\n') + folder, 1);
    Label2 = label("Label2", QStringLiteral("These files can be downloaded from our web site"));
    Label3 = label("Label3", QStringLiteral("and copied to the above directory"));
    Label4 = label("Label4", QStringLiteral("Using the \"CD-ROM based data\" option on lefthand menu"));
    Command3 = button("Command3", QStringLiteral("Cancel"), 0);
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Command1, Command2, Label2, Label3, Label4, Command3})
        layout->addWidget(w);
}

void frmUpdateChoose::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetWindowTopMost(this);
}

// --- Requests --------------------------------------------------------------------------------------

QString zInternet::GetDataFromHTTPRequest(const QString &URL)
{
    const std::shared_ptr<frmInternetAccessForm> form = InternetAccessForm();
    if (form->Busy || TransferRunning())
        return QString();
    QString reply = form->GetURL(URL, ProxyFolder);
    if (reply == QLatin1String("TimeOut"))
        reply = TimeOutMessage;
    UnloadInternetAccessForm();
    return reply;
}

QString zInternet::GetUpdateList(const QString &DateOfFullData, const QString &DateOfStreetDate,
                                 const QString &DateOfPostZonData)
{
    const QString address = ServerURL + QStringLiteral("/xmlservice/UpdateDataList.aspx?f=") + UrlEncode(DateOfFullData)
                          + QStringLiteral("&t=") + UrlEncode(DateOfStreetDate) + QStringLiteral("&z=")
                          + UrlEncode(DateOfPostZonData);
    const QString reply = GetDataFromHTTPRequest(address);
    if (korval::GetBetweenTags(QStringLiteral("<Confirm>"), reply, QStringLiteral("</Confirm>")).isEmpty())
        return QStringLiteral("FAILED");
    return korval::GetBetweenTags(QStringLiteral("<list>"), reply, QStringLiteral("</list>"));
}

bool zInternet::GetHTTPFile(const QString &URL, const QString &DestinationPath, const QString &Title, QString *failure,
                            const std::function<void(const QString &, const QString &)> &progress)
{
    const std::shared_ptr<frmInternetAccessForm> form = InternetAccessForm();
    if (form->Busy || TransferRunning()) {
        if (failure)
            *failure = QStringLiteral("Another transfer is running");
        return false;
    }
    if (progress) {
        progress(Title, form->Label1);
        QObject::connect(form.get(), &frmInternetAccessForm::progressChanged, form.get(),
                         [&progress, &Title](const QString &line) { progress(Title, line); });
    }
    const bool ok = form->GetHTTPFile(Title, URL, DestinationPath, ProxyFolder, failure);
    UnloadInternetAccessForm();
    return ok;
}

// --- Unzip -----------------------------------------------------------------------------------------

namespace {
std::atomic<qint64> g_archiveEntryCeiling{MaxArchiveEntryBytes};
} // namespace

void SetArchiveEntryCeiling(qint64 bytes)
{
    g_archiveEntryCeiling = bytes > 0 && bytes < MaxArchiveEntryBytes ? bytes : MaxArchiveEntryBytes;
}

qint64 ArchiveEntryCeiling()
{
    return g_archiveEntryCeiling;
}

QList<QPair<int, int>> UpdateDatabaseOptions(const QString &path)
{
    UpdateDatabase db(path);
    QList<QPair<int, int>> options;
    if (!db.Handle())
        return options;
    for (int option : UpdateDatabase::Options) {
        int value = -1;
        sqlite3_db_config(db.Handle(), option, -1, &value);
        options.append({option, value});
    }
    return options;
}

bool UnzipFile(const QString &, const QString &, const QString &archivePath, const QString &folder,
               const QString &, bool overwrite, QString *failure)
{
    auto fail = [failure](const QString &why) {
        if (failure)
            *failure = why;
        return false;
    };
    // The one file an update archive carries: its own name with ".dat" for ".zip".
    const QString archiveName = QFileInfo(archivePath).fileName();
    QString wanted = archiveName;
    wanted.replace(QLatin1String(".zip"), QLatin1String(".dat"));
    if (wanted == archiveName || !IsPlainEntryName(wanted) || IsDataFileName(wanted))
        return fail(QStringLiteral("Not the name of an update archive: ") + archiveName);

    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return fail(QStringLiteral("Cannot open ") + archivePath + QStringLiteral(": ") + why);
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0 || entries > MaxArchiveEntries)
        return fail(QStringLiteral("Too many files in ") + archivePath);
    zip_int64_t found = -1;
    zip_stat_t st;
    zip_stat_init(&st);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t entry;
        zip_stat_init(&entry);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &entry) != 0 || !(entry.valid & ZIP_STAT_NAME))
            return fail(QStringLiteral("A damaged entry in ") + archivePath);
        const QString name = QString::fromUtf8(entry.name);
        // Unix attributes with permission bits and no file type (as some zip writers store
        // them) describe a plain file; links, devices and folders are never taken.
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &opsys, &attributes);
        const mode_t mode = opsys == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        const bool regular = !name.endsWith(QLatin1Char('/')) && ((mode & S_IFMT) == 0 || S_ISREG(mode));
        if (name == wanted && found >= 0)
            return fail(QStringLiteral("The archive holds the file ") + wanted + QStringLiteral(" twice: ") + archivePath);
        if (name != wanted || !regular) {
            LogActivity(QStringLiteral("Refused from the archive ") + archiveName + QStringLiteral(": ") + OneLine(name));
            continue;
        }
        found = i;
        st = entry;
    }
    if (found < 0)
        return fail(QStringLiteral("The archive holds no file ") + wanted);
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || st.size > zip_uint64_t(ArchiveEntryCeiling())
        || st.size > zip_uint64_t(ArchiveEntrySizeAllowance) + zip_uint64_t(MaxArchiveEntryBytesPerCompressedByte) * st.comp_size)
        return fail(QStringLiteral("A file in the archive is too large: ") + wanted);
    // Room for the file, for what its merge may add to a data file, and some to spare.
    const qint64 free = FreeBytes(folder);
    if (free < 0 || zip_uint64_t(free) < 2 * st.size + zip_uint64_t(ArchiveEntrySizeAllowance))
        return fail(QStringLiteral("Not enough free space in ") + folder + QStringLiteral(" for ") + wanted);
    const QString target = JoinPath(folder, wanted);
    if (!overwrite && QFileInfo::exists(target))
        return true;
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), zip_uint64_t(found), 0));
    if (!in)
        return fail(QStringLiteral("Cannot read ") + wanted + QStringLiteral(" in the archive"));

    // Written beside its place under a name of its own, checked, then renamed over the name:
    // the rename replaces a link of that name instead of writing through it.
    QTemporaryFile out(JoinPath(folder, QStringLiteral(".UPDATE-XXXXXX.part")));
    if (!out.open())
        return fail(QStringLiteral("Cannot write in ") + folder);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    QByteArray head;
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            return fail(QStringLiteral("Cannot read ") + wanted + QStringLiteral(" in the archive"));
        if (n == 0)
            break;
        written += zip_uint64_t(n);
        if (written > st.size)
            return fail(QStringLiteral("A file in the archive is larger than it says: ") + wanted);
        if (head.size() < 16)
            head += QByteArray(buffer.constData(), qsizetype(n)).left(16 - head.size());
        if (out.write(buffer.constData(), n) != n)
            return fail(QStringLiteral("Cannot write ") + out.fileName());
    }
    if (written != st.size || !out.flush())
        return fail(QStringLiteral("Cannot write ") + out.fileName());
    if (head != QByteArray("SQLite format 3\0", 16))
        return fail(QStringLiteral("The file in the archive is no update database: ") + wanted);
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QStringLiteral("Cannot write ") + target);
    out.setAutoRemove(false);
    return true;
}

// --- The procedure ---------------------------------------------------------------------------------

ZUpdateData::ZUpdateData() = default;

ZUpdateData::~ZUpdateData()
{
    delete m_progress;
}

void ZUpdateData::Progress(const QString &line)
{
    if (m_progress) {
        m_progress->Label1->setText(line);
        m_progress->repaint();
    }
}

void ZUpdateData::ShowProgressWindow(const QString &caption, bool cancellable)
{
    if (!HasWidgets())
        return;
    if (!m_progress)
        m_progress = new UpdateProgressWindow;
    m_progress->setWindowTitle(caption);
    m_progress->Command1->setVisible(cancellable);
    if (!m_progress->isVisible()) {
        m_progress->show();
        SetWindowTopMost(m_progress);
    }
}

void ZUpdateData::ShowError(int number, const QString &description)
{
    SetCurrentError(number, description);
    LogError(QString());
    ClearCurrentError();
    TopMsgBox(QStringLiteral("Err : ") + QString::number(number) + QStringLiteral("\r\n") + description
                  + QStringLiteral("\r\n\r\nAt position : ") + TraceStep()
                  + QStringLiteral("\r\n\r\nPlease log out of the program you are working in, log back in and try again."),
              vbCritical, ProgramTitle());
}

QString ZUpdateData::GetListOfWhatToDownload(const QString &F, const QString &T, const QString &Z)
{
    return m_internet.GetUpdateList(F, T, Z);
}

void ZUpdateData::Update(const QString &path, bool, const QString &ProductName, const QString &F, const QString &T,
                         const QString &Z, bool ApplyUpdatesInDirectory)
{
    TraceStep() = QStringLiteral("Update:Stage 1");
    m_title = ProductName + QStringLiteral(":Update Postcode Address Data");
    m_internet.ServerURL = ServerURL.isEmpty() ? DefaultServiceURL() : ServerURL;
    m_internet.ProxyFolder = path;
    int32_t ret = 0;
    if (!ApplyUpdatesInDirectory) {
        if (!HasWidgets()) {
            LogError(QStringLiteral("The update needs a graphical application to ask what to do"));
            return;
        }
        frmUpdateChoose choose(ProgramFolder());
        choose.exec();
        ret = choose.ret;
        if (ret < 1)
            return;
    }

    if (ret == 2) {
        TraceStep() = QStringLiteral("Update:Stage 2");
        LogActivity(QStringLiteral("Requesting upgrade data"),
                    {QStringLiteral("F=") + F, QStringLiteral("T=") + T, QStringLiteral("Z=") + Z});
        QString list = GetListOfWhatToDownload(F, T, Z);
        if (list == QLatin1String("FAILED")) {
            TopMsgBox(QStringLiteral("Cannot contact server, please check internet connection and try again!"), vbCritical,
                      m_title);
            return;
        }
        TraceStep() = QStringLiteral("Update:Stage 3");
        const int n = CountOccurrences(list, QStringLiteral("http"));
        const QString bar = QStringLiteral("|");
        QString address = GetField(list, true, bar);
        GetField(list, true, bar);
        QString name = GetField(list, true, bar);
        for (int i = 1; !address.isEmpty(); ++i) {
            TraceStep() = QStringLiteral("Update:Stage 4 Downloading file");
            LogActivity(QStringLiteral("Attempting download ") + address);
            QString failure;
            const auto progress = [this](const QString &caption, const QString &line) {
                ShowProgressWindow(caption, true);
                Progress(line);
            };
            const bool downloaded = m_internet.GetHTTPFile(address, path,
                                                           QStringLiteral("Downloading Update:") + name + QLatin1Char(' ')
                                                               + QString::number(i) + QLatin1Char('/') + QString::number(n),
                                                           &failure, progress);
            if (m_progress)
                m_progress->hide();
            if (!downloaded) {
                LogActivity(QStringLiteral("Download Cancel or Failed ") + address, {failure});
                break;
            }
            LogActivity(QStringLiteral("Attempting Complete ") + address);
            TraceStep() = QStringLiteral("Update:Stage 5");
            address = GetField(list, true, bar);
            GetField(list, true, bar);
            name = GetField(list, true, bar);
        }
    }

    TraceStep() = QStringLiteral("Update:Stage 6");
    // Only archives named as update archives are taken, in the order of their names.
    QStringList archives;
    const QStringList found = QDir(path).entryList({QStringLiteral("UPDATE_*.ZIP")},
                                                   QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::Name);
    for (const QString &name : found) {
        if (IsUpdateArchiveName(name))
            archives << name;
        else
            LogActivity(QStringLiteral("Not an update archive ") + OneLine(name));
    }

    TraceStep() = QStringLiteral("Update:Stage 7");
    if (!archives.isEmpty())
        ShowProgressWindow(QStringLiteral("Apply changes"), false);
    int applied = 0, failed = 0;
    QString summary;
    for (int i = 1; i <= archives.size(); ++i) {
        const QString &name = archives.at(i - 1);
        LogActivity(QString());
        LogActivity(QStringLiteral("Processing file ") + name);
        const QString type = name.mid(7, 1);
        const QString date = name.mid(9, 8);
        if (m_progress) {
            m_progress->setWindowTitle(QStringLiteral("Apply changes:") + name + QLatin1Char(' ') + QString::number(i)
                                       + QLatin1Char('/') + QString::number(archives.size()));
            Progress(QStringLiteral("Unziping file:") + name);
        }
        TraceStep() = QStringLiteral("Update:Stage 10b filter file date ") + name;
        QString current = type == QLatin1String("F") ? F : type == QLatin1String("T") ? T : Z;
        const bool apply = !current.isEmpty() && date > current;
        QString datName = name;
        datName.replace(QLatin1String(".zip"), QLatin1String(".dat"));
        const QString datPath = JoinPath(path, datName);
        const UpdateType *t = FindType(type);  // the name rule allows only F, T and Z
        QString description = t ? QLatin1String(t->description) : QString();
        qint64 count = 0;
        bool ok = true;
        // Only an archive that is applied is unzipped: one not newer than the data is deleted
        // as it came.
        const QString archivePath = JoinPath(path, name);
        if (apply) {
            TraceStep() = QStringLiteral("Update:Stage 10 unzip date file ") + name;
            QString unzipFailure;
            if (!UnzipFile(QString(), QStringLiteral("Unziping file"), archivePath, path, QString(), true, &unzipFailure)) {
                LogActivity(QStringLiteral("Unzip failed ") + name, {unzipFailure});
                ShowError(0, unzipFailure);
                ok = false;
            }
        }
        TraceStep() = QStringLiteral("Update:Stage 10a kill unzip date file ") + name;
        QFile::remove(archivePath);
        TraceStep() = QStringLiteral("Update:Stage 10c Apply data ") + name;
        if (apply && ok)
            ok = UpdateData(path, datName, type, date, description, count);
        // The unzipped database goes whatever came of it, and anything SQLite kept beside it.
        if (apply)
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(datPath + QLatin1String(suffix));
        if (ok) {
            ++applied;
            const QString line = description + QLatin1Char(' ') + FormatDataDate(date) + QLatin1Char(' ')
                               + QString::number(count) + QStringLiteral(" records");
            summary += line + QStringLiteral("\r\n");
            LogActivity(QStringLiteral("Applied:") + line);
        } else {
            ++failed;
            LogActivity(QStringLiteral("Failed to apply ") + name);
        }
        TraceStep() = QStringLiteral("Update:Stage 12");
    }
    if (m_progress)
        m_progress->hide();

    TraceStep() = QStringLiteral("Update:Stage 13");
    if (failed > 0) {
        const QString text = QStringLiteral("Failed to apply:") + QString::number(failed) + QStringLiteral(", please try again later ");
        TopMsgBox(text, vbCritical, m_title);
        LogActivity(text);
    }
    if (applied < 1) {
        TopMsgBox(QStringLiteral("No updates to apply!"), vbInformation, m_title);
    } else {
        const QString text = QStringLiteral("Files applied:") + QString::number(applied) + QStringLiteral(" ok ");
        TopMsgBox(text + QStringLiteral("\r\n\r\n") + summary, vbInformation, m_title);
        LogActivity(text);
    }
}

bool ZUpdateData::UpdateData(const QString &path, const QString &updateFileName, const QString &type,
                             const QString &date, QString &description, qint64 &count)
{
    TraceStep() = QStringLiteral("Update:UpdateData:Stage 1");
    Progress(QStringLiteral("Opening data files"));
    const UpdateType *t = FindType(type);
    if (!t) {
        ShowError(0, QStringLiteral("Not an update type: ") + type);
        return false;
    }
    description = QLatin1String(t->description);
    const QString updateFile = JoinPath(path, updateFileName);
    const QString localFile = JoinPath(path, t->file);

    TraceStep() = QStringLiteral("Update:UpdateData:Stage 3 Opening update file");
    UpdateDatabase source(updateFile);
    if (!source.Handle()) {
        ShowError(0, source.Refusal());
        return false;
    }
    const QString table = QLatin1String(t->table);
    const QString columns = QLatin1String(t->columns);
    const QStringList names = columns.split(QLatin1Char(','));
    const int columnCount = int(names.size());
    const QString shape = source.ShapeFault(table, names);
    if (!shape.isEmpty()) {
        ShowError(0, shape);
        return false;
    }

    TraceStep() = QStringLiteral("Update:UpdateData:Stage 4 Opening data file to update");
    if (!FileExists(localFile)) {
        ShowError(0, QStringLiteral("The data file is missing: ") + localFile);
        return false;
    }

    TraceStep() = QStringLiteral("Update:UpdateData:Stage 5");
    {
        const QByteArray sql = (QStringLiteral("SELECT COUNT(*) FROM ") + table).toUtf8();
        sqlite3_stmt *counter = nullptr;
        if (source.Prepare(sql.constData(), &counter) != SQLITE_OK) {
            sqlite3_finalize(counter);
            ShowError(sqlite3_errcode(source.Handle()), source.ErrorText());
            return false;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(counter, sqlite3_finalize);
        // A count reads the whole table: it is given the time of a large data set.
        if (source.Step(counter, 12 * UpdateDatabaseStepMilliseconds) != SQLITE_ROW) {
            ShowError(sqlite3_errcode(source.Handle()), source.ErrorText());
            return false;
        }
        count = qint64(sqlite3_column_int64(counter, 0));
    }
    LogActivity(QStringLiteral("Data files contains ") + QString::number(count) + QStringLiteral(" records"));
    if (count < 1) {
        ShowError(0, QStringLiteral("The update holds no records"));
        return false;
    }

    korval::library::DataFile target(localFile, true);
    if (!target.IsOpen()) {
        ShowError(0, target.ErrorText());
        return false;
    }
    sqlite3 *db = target.Handle();
    auto rollBack = [&](int code, const QString &why) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        ShowError(code, why);
        return false;
    };
    auto fail = [&](sqlite3 *handle) {
        return rollBack(sqlite3_errcode(handle), handle == source.Handle() ? source.ErrorText()
                                                                           : QString::fromUtf8(sqlite3_errmsg(handle)));
    };
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db);

    const QByteArray select = (QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table).toUtf8();
    QString upsertText = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES (");
    QString updates;
    for (int c = 0; c < columnCount; ++c) {
        upsertText += (c ? QStringLiteral(",?") : QStringLiteral("?")) + QString::number(c + 1);
        if (c > 0)
            updates += (c > 1 ? QStringLiteral(", ") : QString()) + names.at(c).trimmed() + QStringLiteral("=excluded.")
                     + names.at(c).trimmed();
    }
    upsertText += QStringLiteral(") ON CONFLICT(") + names.at(0).trimmed() + QStringLiteral(") DO UPDATE SET ") + updates;
    const QByteArray upsert = upsertText.toUtf8();

    sqlite3_stmt *read = nullptr, *write = nullptr;
    if (source.Prepare(select.constData(), &read) != SQLITE_OK) {
        sqlite3_finalize(read);
        return fail(source.Handle());
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> readGuard(read, sqlite3_finalize);
    if (sqlite3_prepare_v2(db, upsert.constData(), -1, &write, nullptr) != SQLITE_OK) {
        sqlite3_finalize(write);
        return fail(db);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> writeGuard(write, sqlite3_finalize);
    const QString trace = QStringLiteral("Update:UpdateData:") + QLatin1String(type == QLatin1String("Z") ? "AddOrUpdateRecordPostZon"
                                                                                                        : "AddOrUpdateRecordAddress")
                        + QStringLiteral(":Stage 5 ");
    qint64 k = 0;
    for (;;) {
        const int rc = source.Step(read);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return fail(source.Handle());
        ++k;
        const QString fault = RowFault(read, names);
        if (!fault.isEmpty())
            return rollBack(0, QStringLiteral("Record ") + QString::number(k) + QStringLiteral(" of the update holds ") + fault);
        if (k % 1000 == 1)
            Progress(QStringLiteral("Processing record:") + QString::number(k) + QStringLiteral(" of ") + QString::number(count));
        TraceStep() = trace + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)));
        for (int c = 0; c < columnCount; ++c)
            sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        if (sqlite3_step(write) != SQLITE_DONE)
            return fail(db);
        sqlite3_reset(write);
        sqlite3_clear_bindings(write);
    }
    count = k;

    TraceStep() = QStringLiteral("Update:UpdateData:Stage 7 Updating the version date");
    const QByteArray dateUtf8 = date.toUtf8();
    for (const char *sql : {"UPDATE version SET Text = ?1 WHERE id = 2", "INSERT INTO version (id, Text) SELECT 2, ?1 WHERE changes() = 0"}) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return fail(db);
        }
        sqlite3_bind_text(stmt, 1, dateUtf8.constData(), int(dateUtf8.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            return fail(db);
    }
    TraceStep() = QStringLiteral("Update:UpdateData:Stage 8");
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db);
    return true;
}

} // namespace korval::library
