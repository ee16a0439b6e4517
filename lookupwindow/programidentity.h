// The wording settings of the main program: the texts of the main window's buttons and
// captions, the word for "postcode", the home page, the country texts of delivered addresses,
// the upper-case switches and the clipboard-delivery switch. One object for the whole run
// (ProgramIdentity); its file is "ProgramIdentity.xml" in the data folder (DataPath).
#pragma once

#include <QString>

namespace korval::lookupwindow {

inline const QString ProgramIdentityFileName = QStringLiteral("ProgramIdentity.xml");
inline const QString AllUpperCaseFileName = QStringLiteral("AllUPPERCase.flg");

class ProgramIdentityClass {
public:
    QString CAPS0, CAPS1, CAPS2, CAPS3, CAPS4;  // "1": upper-case those address boxes
    QString StartOfButtonText;
    QString MainFormCaption;
    QString DoubleClick;
    QString LookupWord;
    QString HomePage;
    QString GenericProgramName;
    QString Country_UK;
    QString Country_US;     // "YES": the country comes from the address record itself
    QString UseClipboard;   // "1": deliver through the clipboard template

    // Sets the fixed texts, then reads the user's choices; returns the service title.
    // `CO_COUNTRY` is not used; `CO_Domain_ID` becomes 1.
    QString load(const QString &CO_COUNTRY, int &CO_Domain_ID, bool E_Identity_Flag);
    void SetCountryNames();
    void SaveCountryNames();
    void SaveAllUPPERCase(bool State);
    bool IsAllUPPERCase() const;

    // The text of "ProgramIdentity.xml" for the current fields.
    QString FileText() const;
};

} // namespace korval::lookupwindow
