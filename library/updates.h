// Data updates of local mode: the choice dialog, the service's list of newer archives and
// their download into the data folder, the unzip of each archive and the merge of the
// database it holds into the local data file of its type, with the version row stamped.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace korval::library {

// Upper bounds of an update archive's contents. The database an archive carries is at most
// the ceiling in force (MaxArchiveEntryBytes unless SetArchiveEntryCeiling lowered it; a
// national data set as one file, about 3 GiB, is well inside it), at most
// MaxArchiveEntryBytesPerCompressedByte times its compressed size beyond the first
// ArchiveEntrySizeAllowance (a database packs a few times, not a thousand), and it must leave
// room in the data folder for itself, for what a merge of it may add and for
// ArchiveEntrySizeAllowance more. An archive that holds its database's name twice is refused.
constexpr int MaxArchiveEntries = 64;
constexpr qint64 MaxArchiveEntryBytes = qint64(16) * 1024 * 1024 * 1024;
constexpr qint64 MaxArchiveEntryBytesPerCompressedByte = 100;
constexpr qint64 ArchiveEntrySizeAllowance = qint64(64) * 1024 * 1024;

// Bounds of the values of an update database, as the readers of the data files take them: the
// address text of one postcode, and every other text (dates, PostZon fields).
constexpr qint64 MaxUpdateAddressTextBytes = 1024 * 1024;
constexpr qint64 MaxUpdateFieldBytes = 1024;
// The longest a single step of the update database may run before it is given up.
constexpr int UpdateDatabaseStepMilliseconds = 10000;

// The ceiling of the database an archive carries, for this process: `bytes` (at most
// MaxArchiveEntryBytes; 0 or less puts MaxArchiveEntryBytes back).
void SetArchiveEntryCeiling(qint64 bytes);
qint64 ArchiveEntryCeiling();

// The SQLite options the update database opener sets, as read back from a database it opened
// ({option, value} for SQLITE_DBCONFIG_DEFENSIVE, _TRUSTED_SCHEMA, _ENABLE_VIEW,
// _ENABLE_TRIGGER and _ENABLE_LOAD_EXTENSION); empty when the file was refused.
QList<QPair<int, int>> UpdateDatabaseOptions(const QString &path);

// The choice at the start of an update: download (ret 2), apply the archives already in the
// folder (ret 1) or cancel (ret 0, also when closed without a button).
class frmUpdateChoose : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdateChoose(const QString &folder, QWidget *parent = nullptr);

    int32_t ret = 0;
    QLabel *Label1;
    QPushButton *Command1;
    QPushButton *Command2;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QPushButton *Command3;

protected:
    void showEvent(QShowEvent *event) override;
};

// The web requests of an update.
class zInternet {
public:
    QString ServerURL;
    QString ProxyFolder;  // the folder of the proxy settings file

    // One GET; the time-out message when the service did not answer, "" while another
    // transfer runs on this thread.
    QString GetDataFromHTTPRequest(const QString &URL);
    // The "|"-separated list of archives newer than the three dates, or "FAILED".
    QString GetUpdateList(const QString &DateOfFullData, const QString &DateOfStreetDate,
                          const QString &DateOfPostZonData);
    // Downloads one archive (http or https, named as an update archive) into the folder;
    // `progress` receives the caption and each progress line.
    bool GetHTTPFile(const QString &URL, const QString &DestinationPath, const QString &Title,
                     QString *failure = nullptr,
                     const std::function<void(const QString &caption, const QString &line)> &progress = {});
};

// Extracts the one database an update archive carries, the entry named as the archive with
// ".dat" in place of ".zip" (exactly), into `folder`: a regular file within the bounds above
// that must be an SQLite database, written to a temporary file there and renamed into place. Every other
// entry is refused and logged; nothing else in the folder changes. True when every step
// succeeded. The title, description and extra text have no use here: the update shows its own
// progress.
bool UnzipFile(const QString &title, const QString &description, const QString &archivePath,
               const QString &folder, const QString &extraText, bool overwrite, QString *failure = nullptr);

class UpdateProgressWindow;

class ZUpdateData {
public:
    ZUpdateData();
    ~ZUpdateData();

    QString ServerURL;  // the service base URL of the instance that started the update

    // The whole procedure; `path` is the data folder, F, T and Z the current dates.
    void Update(const QString &path, bool InternetIsAvailable, const QString &ProductName, const QString &F,
                const QString &T, const QString &Z, bool ApplyUpdatesInDirectory);
    QString GetListOfWhatToDownload(const QString &F, const QString &T, const QString &Z);
    // Merges one unzipped update database into the local file of its type and stamps the
    // version row with `date`, all in one transaction: a failure leaves the file as it was.
    // The update database is opened read-only with SQLite's defences (no trusted schema,
    // defensive mode, no views or triggers, no attached files, length limits, a time bound on
    // every step) and taken only as a plain table with exactly the columns of its type, every
    // key in the data files' postcode form and every value of a type and length the readers
    // take; anything else is refused with the reason in the error box.
    bool UpdateData(const QString &path, const QString &updateFileName, const QString &type, const QString &date,
                    QString &description, qint64 &count);

private:
    void Progress(const QString &line);
    // `cancellable`: the window offers its Cancel (downloads; a merge cannot be cancelled).
    void ShowProgressWindow(const QString &caption, bool cancellable);
    void ShowError(int number, const QString &description);

    zInternet m_internet;
    QString m_title;
    UpdateProgressWindow *m_progress = nullptr;
};

} // namespace korval::library
