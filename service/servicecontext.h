// The program-wide state the lookup service client needs, and the small interfaces through
// which it reaches the parts of the main program it does not own (the main window, the
// application definitions, the wording settings, the advanced search). The main program owns
// one ServiceContext for the whole run and wires the links; tests wire fakes.
#pragma once

#include <QString>
#include <functional>

namespace korval::service {

// What the client asks of the main window. Every member has a harmless default, so a test
// overrides only what it watches.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // The question shown after a request that timed out (nothing when STOP was pressed).
    virtual void ShowCannotReachServer() {}
    virtual void SetCaption(const QString &caption) {}
    // Hides the main window (its list and find box cleared unless `keepList`).
    virtual void HideMeNow(bool keepList) {}
    // Hides the main window and nothing else (while a dialog of a search is up).
    virtual void HideMainWindow() {}
    virtual void ShowMainWindow() {}
    // The answer value of a bespoke caller.
    virtual void SaveReturnedData(const QString &text) {}
    // Address query options held by the main window.
    virtual bool GetGeoData() const { return false; }
    virtual QString GeoHomePostcode() const { return QString(); }
    // Street-level searches: the menu tick or the bespoke caller's flag.
    virtual bool StreetLevelSearches() const { return false; }
};

// The application definition store, as the client uses it.
class DefinitionStoreLink {
public:
    virtual ~DefinitionStoreLink() = default;
    virtual double CurrentDefVersionNo() const { return 0; }
    virtual void SetCurrentDefVersionNo(double version) {}
    virtual double CurrentProgVersionNo() const { return 0; }
    virtual void SetCurrentProgVersionNo(double version) {}
    // The id of the definition matched at call-up.
    virtual int InterfaceWithDefinitionID() const { return 0; }
    // Replaces the definitions file with the text, then Init reloads the definitions.
    virtual void Save(const QString &definitions) {}
    virtual void Init() {}
};

// The wording settings, as the client uses them.
class WordingLink {
public:
    virtual ~WordingLink() = default;
    // Loads the wording for the country; may change `domain`; returns the program title.
    virtual QString load(const QString &country, int &domain, bool identityFlag) { return QString(); }
    virtual void SetLookupWord(const QString &word) {}
    virtual QString GenericProgramName() const { return QString(); }
    virtual QString HomePage() const { return QString(); }
};

// The advanced search's check of its lookup lists against the version a reply names.
class LookupListCheck {
public:
    virtual ~LookupListCheck() = default;
    virtual void CheckForAddressUpdates(const QString &LookupListVersion) = 0;
};

// Addresses and values the client takes from the settings (registry HKEY_LOCAL_MACHINE
// "SOFTWARE\Adrello"); each falls back to the default below when the value is not set.
struct ServiceSettings {
    QString AdminServerURL;
    QString AdminServerURLSecure;
    QString TestServerURL;
    QString TestServerURLSecure;
    QString HelpSiteURL;
    QString HelpSite2URL;
    QString RemoteSupportURL;
    // The service's guest account, used while a new account looks up its own address, and
    // the date formats (QDate::toString) of its two passwords.
    int GuestAccountNumber = 0;
    QString GuestQueryPasswordFormat;
    QString GuestRecordPasswordFormat;
};

// The names of the settings values.
namespace setting {
inline const QString Key = QStringLiteral("SOFTWARE\\Adrello");
inline const QString AdminServerURL = QStringLiteral("AdminServerURL");
inline const QString AdminServerURLSecure = QStringLiteral("AdminServerURLSecure");
inline const QString TestServerURL = QStringLiteral("TestServerURL");
inline const QString TestServerURLSecure = QStringLiteral("TestServerURLSecure");
inline const QString HelpSiteURL = QStringLiteral("HelpSiteURL");
inline const QString HelpSite2URL = QStringLiteral("HelpSite2URL");
inline const QString RemoteSupportURL = QStringLiteral("RemoteSupportURL");
inline const QString GuestAccountNumber = QStringLiteral("GuestAccountNumber");
inline const QString GuestQueryPasswordFormat = QStringLiteral("GuestQueryPasswordFormat");
inline const QString GuestRecordPasswordFormat = QStringLiteral("GuestRecordPasswordFormat");
} // namespace setting

ServiceSettings DefaultServiceSettings();
// The settings with their defaults (a base URL without "http://" or "https://" is refused
// and its default used; a trailing "/" is dropped).
ServiceSettings LoadServiceSettings();

struct ServiceContext {
    // Set by the search's STOP button: every waiting request ends with "TimeOut".
    bool AbortFlg = false;
    // Request timings to the "StopWatch" log.
    bool StopWatchFlg = false;
    // Local mode: the page question mentions that there may be no internet access.
    bool UseLocalDataFlg = false;
    // The install folder: home of "License.xml" and the definitions.
    QString DataPath;
    // The longest wait for one reply; more gives "TimeOut".
    int RequestTimeLimitMs = 30000;

    ServiceSettings Settings = DefaultServiceSettings();

    MainWindowLink *MainWindow = nullptr;
    DefinitionStoreLink *Definitions = nullptr;
    WordingLink *Wording = nullptr;
    // Opens a web page in the browser; empty: the desktop's default program (ShellOpen).
    std::function<void(const QString &)> OpenPage;

    // The links, or do-nothing stand-ins when a link is not wired.
    MainWindowLink &Window() const;
    DefinitionStoreLink &Defs() const;
    WordingLink &Words() const;
    void Open(const QString &address) const;
};

} // namespace korval::service
