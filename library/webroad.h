// The library's HTTP transport: one hidden transfer object per calling thread
// (frmInternetAccessForm) that performs the plain GET of a service page, with its 30-second
// limit, STOP flag and proxy file, and the download of an update archive with its progress
// line. The caller's thread runs a local event loop while it waits, so its windows stay alive.
#pragma once

#include "common/filenames.h"
#include "library/application.h"
#include <QObject>
#include <QString>
#include <functional>
#include <memory>


namespace korval::library {

// The proxy settings file, read from the data folder.

// Upper bounds of what the transport accepts: a reply text, and a downloaded archive.
constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;
constexpr qint64 MaxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;

class frmInternetAccessForm : public QObject {
    Q_OBJECT
public:
    frmInternetAccessForm();
    ~frmInternetAccessForm() override;

    bool Busy = false;
    bool STOP_Internet_Download_Flg = false;
    QString File_Title;
    QString file_name;
    QString Caption = QStringLiteral("Form1");
    QString Label1 = QStringLiteral("Label1");  // the progress line of a download

    // One GET: the reply text with "&amp;" as "&", "TimeOut" after a failure, the time limit or
    // STOP, "" for an empty address or while another transfer runs on this thread.
    // `proxyFolder` is the folder of the proxy settings file ("" for none).
    QString GetURL(const QString &address, const QString &proxyFolder);

    // Downloads an update archive into `folder`. True only when the whole file was written;
    // otherwise no file is left and `failure` says why.
    bool GetHTTPFile(const QString &title, const QString &address, const QString &folder,
                     const QString &proxyFolder, QString *failure = nullptr);

    void Command1_Click() { STOP_Internet_Download_Flg = true; }

    // The proxy in use ("" for the system's settings), after the first request.
    const QString &ProxyInUse() const { return m_proxy; }

signals:
    // The progress line of a download changed (Label1).
    void progressChanged(const QString &line);

private:
    void ReadProxy(const QString &proxyFolder);
    bool CtrlShiftHeld() const;

    int LastState = 0;
    QString ReplyText;
    bool ProxyRead = false;
    QString m_proxy;
};

// The calling thread's transfer object, created when first needed.
std::shared_ptr<frmInternetAccessForm> InternetAccessForm();
// Unloads the thread's transfer object: the next request starts with a fresh one. Holders of
// a reference keep theirs.
void UnloadInternetAccessForm();

// True while a GET or a download runs on the calling thread.
bool TransferRunning();

// The time limit of one GET and the stall limit of a download (30 s).
void SetTransferTimeLimit(int milliseconds);
int TransferTimeLimit();

// How the Ctrl+Shift debug display learns the key state (by default from the X server).
using KeyStateProbe = std::function<bool()>;
void SetCtrlShiftProbe(KeyStateProbe probe);  // an empty probe restores the default

// The debug texts with the value of every "datakey=" key replaced by asterisks.
QString MaskDataKey(const QString &text);

// The progress line of a download.
QString DownloadProgressLine(const QString &name, qint64 done, qint64 size);

// True for an absolute http or https address with a host.
bool IsHttpAddress(const QString &address);

// True for a name an update archive may have: "UPDATE_", F, T or Z, "_", eight digits, ".zip".
bool IsUpdateArchiveName(const QString &name);


// Puts the text on the clipboard when the caller has a graphical application object.
void PutOnClipboard(const QString &text);

} // namespace korval::library
