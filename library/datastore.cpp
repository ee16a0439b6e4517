#include "library/datastore.h"

#include "library/application.h"

#include "common/files.h"
#include "common/text.h"
#include "common/topbox.h"
#include "library/localdata.h"
#include "library/tavolypostcode.h"
#include "library/updates.h"

namespace korval::library {

namespace {

const QString DataPathFirst = QStringLiteral("Data path must be set first");
const QString DataStoreBoxTitle = QStringLiteral("Tavoly Postcode");

} // namespace

QString zManager::GetDataVersionText(const QString &filePath, QString *failure)
{
    if (!FileExists(filePath))
        return QString();
    DataFile file(filePath);
    Query query(file, "SELECT Text FROM version WHERE id = 2");
    if (query.Next())
        return query.ValueText(0);
    if (query.Failed() && failure)
        *failure = QStringLiteral("Cannot read the version of ") + filePath + QStringLiteral(": ") + file.ErrorText();
    return QString();
}

QString zManager::GetLastUpdateFULL(const QString &path, QString *failure)
{
    return GetDataVersionText(JoinPath(path, FullDataFile), failure);
}

QString zManager::GetLastUpdateStreet(const QString &path, QString *failure)
{
    return GetDataVersionText(JoinPath(path, ThoroughfareDataFile), failure);
}

QString zManager::GetLastUpdatePostZon(const QString &path, QString *failure)
{
    return GetDataVersionText(JoinPath(path, PostZonDataFile), failure);
}

bool zManager::UpdateData(bool InternetIsAvailable, const QString &ProductName, const QString &path,
                          bool ApplyUpdatesInDirectory, const QString &serverURL, QString *failure)
{
    QString why;
    const QString F = GetLastUpdateFULL(path, &why);
    const QString T = why.isEmpty() ? GetLastUpdateStreet(path, &why) : QString();
    const QString Z = why.isEmpty() ? GetLastUpdatePostZon(path, &why) : QString();
    if (!why.isEmpty()) {
        if (failure)
            *failure = why;
        return false;
    }
    ZUpdateData update;
    update.ServerURL = serverURL;
    update.Update(path, InternetIsAvailable, ProductName, F, T, Z, ApplyUpdatesInDirectory);
    return false;
}

QString TavolyPostCode::LMGetLastUpdateDate(const QString &DataType, QString *failure)
{
    if (m_dataPath.isEmpty()) {
        TopMsgBox(DataPathFirst, vbCritical, DataStoreBoxTitle);
        return QString();
    }
    const QString type = UpperInvariant(DataType);
    if (type == QLatin1String("F"))
        return zManager::GetLastUpdateFULL(m_dataPath, failure);
    if (type == QLatin1String("T"))
        return zManager::GetLastUpdateStreet(m_dataPath, failure);
    if (type == QLatin1String("Z"))
        return zManager::GetLastUpdatePostZon(m_dataPath, failure);
    return QStringLiteral("19000101");
}

bool TavolyPostCode::LMUpdateData(bool InternetIsAvailable, const QString &Title, QString *failure)
{
    if (m_dataPath.isEmpty()) {
        TopMsgBox(DataPathFirst, vbCritical, DataStoreBoxTitle);
        return false;
    }
    if (ServerURL.isEmpty())
        ServerURL = DefaultServiceURL();
    // The update begins with its choice dialog: without a display it cannot run at all.
    if (!EnsureWidgetApplication(QStringLiteral("The update's choice dialog"), failure))
        return false;
    return zManager::UpdateData(InternetIsAvailable, Title, m_dataPath, false, ServerURL, failure);
}

} // namespace korval::library
