// The data-store manager of local mode: the date of each data file (its version row) and the
// start of the update procedure.
#pragma once

#include <QString>

namespace korval::library {

class zManager {
public:
    // The version text of one data file: "" when the file is missing or empty or has no row 2.
    // A file that exists but cannot be read leaves its reason in `failure`.
    static QString GetDataVersionText(const QString &filePath, QString *failure = nullptr);
    static QString GetLastUpdateFULL(const QString &path, QString *failure = nullptr);
    static QString GetLastUpdateStreet(const QString &path, QString *failure = nullptr);
    static QString GetLastUpdatePostZon(const QString &path, QString *failure = nullptr);

    // Reads the three dates and runs the update; False in every case (the outcome reaches the
    // user in the update's boxes). A date that cannot be read ends it before any dialog.
    static bool UpdateData(bool InternetIsAvailable, const QString &ProductName, const QString &path,
                           bool ApplyUpdatesInDirectory, const QString &serverURL, QString *failure = nullptr);
};

} // namespace korval::library
