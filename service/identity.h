// The service account of the installation and its file "License.xml".
#pragma once

#include "common/filenames.h"
#include "service/servicecontext.h"

#include <QString>

namespace korval::service {

class TalkToServerClass;


// The stored and transient values of one account.
struct AccountRecord {
    int COID = 0;
    QString CO_e_mail_address;
    QString CO_Password;
    QString CO_COMPANY;
    QString CO_LINE1;
    QString CO_LINE2;
    QString CO_LINE3;
    QString CO_TOWN;
    QString CO_COUNTY;
    QString CO_POSTCODE;
    QString CO_COUNTRY;
    int CO_Domain_ID = 0;
    int CO_Source_ID = 0;
    QString CO_Contact_Name;
};

// The text of "License.xml" for an account: "<data>", one line per stored field (three
// blanks, tag, value, closing tag; the password scrambled; "&", "<", ">", CR and LF of a value
// written as "&amp;", "&lt;", "&gt;", "&#13;" and "&#10;"), "</data>", each line ended by
// CR LF. False in `ok` when the password cannot be scrambled.
QString LicenseText(const AccountRecord &account, bool *ok = nullptr);

class IdentityClass : public AccountRecord {
public:
    explicit IdentityClass(ServiceContext &context) : context_(context) {}

    // Runs the account opening dialogs. True when an account now exists. False when the user
    // closed the start dialog (the caller ends the program) or left without an account.
    bool OpenAnAccount(TalkToServerClass &talk);

    // Reads "License.xml" from DataPath; False when it is not present. A value that cannot be
    // read leaves its field as it was. A damaged file (cut short before "</data>", without a
    // COID, or with one that is no whole number while no account is known) changes nothing and
    // gives False, after the user has been told where it is and a copy named
    // "License.xml.damaged-<date>-<time>" has been kept beside it.
    bool load();

    // Writes the account file (mode 0600): "License.xml" in DataPath, or the file named by
    // `OverideSaveFile` there. False when it could not be written.
    bool Save(const QString &OverideSaveFile = QString());
    // Save, and when that fails tell the user that the account exists on the service but is
    // not stored, naming the account number and the file.
    bool SaveOrReport();
    QString LicensePath() const;

    // The account creation request with the values set in the fields. True when the service
    // created the account; COID then holds its number.
    bool CreateNewAccount(TalkToServerClass &talk, int HTMLFormatEmails);

    // Replaces every value of the account at once.
    void TakeOver(const AccountRecord &account);

    bool AccountOpened() const { return accountOpened_; }
    void SetAccountOpened() { accountOpened_ = true; }
    // The last creation was confirmed by the service but its reply held no readable number.
    bool CreatedWithoutNumber() const { return createdWithoutNumber_; }

private:
    void ReportDamagedFile(const QString &path);

    ServiceContext &context_;
    bool accountOpened_ = false;
    bool createdWithoutNumber_ = false;
};

} // namespace korval::service
