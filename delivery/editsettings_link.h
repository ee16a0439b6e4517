// What the definitions editor asks of the main program: the service's definitions download,
// the help site, and the wording settings with their "Other Settings" dialog. The main program
// implements it over its program-wide objects (TalkToServer, ProgramIdentity) and hands it to
// the editor; tests hand a fake.
#pragma once

#include <QString>
#include <array>

namespace korval {

// The wording settings the editor's "&Set Defaults (Country Names)" command reads and writes.
struct CountrySettings {
    QString Country_UK;
    QString Country_US;                 // "YES": the country comes from the address record
    std::array<QString, 5> CAPS;        // CAPS0 to CAPS4: "1" upper-cases that address box
    QString UseClipboard;               // "1": deliver through the clipboard template
};

// The controls of the "Other Settings" dialog.
struct OtherSettingsValues {
    QString InpUKName;
    QString InpUSName;
    bool InpEngland = false;
    std::array<bool, 5> CAPS{};         // "Company", "Line1-3", "Town", "County", "Country"
    bool InpClip = false;
};

class EditSettingsLink {
public:
    virtual ~EditSettingsLink() = default;

    // Fetches the service's definitions into "Definitions.xml" and reloads the store; true
    // when new definitions were stored (TalkToServerClass::DownloadNewDefinions).
    virtual bool DownloadNewDefinions() = 0;

    // Base address of the help web site (no trailing "/").
    virtual QString HelpSiteURL() const = 0;

    // The wording settings, and storing them ("ProgramIdentity.xml", SaveCountryNames).
    virtual CountrySettings GetCountrySettings() const = 0;
    virtual void SaveCountryNames(const CountrySettings &settings) = 0;

    // Shows "Other Settings" modally with the values filled in; returns its `ret` (1 after
    // "OK", 0 after "Cancel") and leaves the controls' states in `values`.
    virtual int ShowOtherSettings(OtherSettingsValues &values) = 0;

    // The "all upper case" switch (the flag file "AllUPPERCase.flg" of the data folder).
    virtual bool IsAllUPPERCase() const = 0;
    virtual void SaveAllUPPERCase(bool state) = 0;
};

} // namespace korval
