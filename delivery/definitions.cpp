// The definition store: the slot table, both definitions files and the upload markers.
#include "delivery/definitions.h"

#include "common/files.h"
#include "common/system.h"
#include "common/text.h"
#include "common/topbox.h"
#include "delivery/definitions_service.h"
#include "delivery/delivery_target.h"
#include "korval_version.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace korval {

namespace {

// A definitions file larger than this is not a definitions file; it is not read.
constexpr qint64 MaxDefinitionsFileBytes = 16 * 1024 * 1024;

// The tag pairs of one record, in reading order.
const std::array<std::pair<QString, QString>, 4> RecordTags{{
    {QStringLiteral("<ID>"), QStringLiteral("</ID>")},
    {QStringLiteral("<Desc>"), QStringLiteral("</Desc>")},
    {QStringLiteral("<WindowDef>"), QStringLiteral("</WindowDef>")},
    {QStringLiteral("<def>"), QStringLiteral("</def>")},
}};

// Every tag text of "UserDefinitions.xml"; a value holding one would shift the records after it.
QString WithoutFileTags(QString value)
{
    static const QStringList tags{
        QStringLiteral("<LastUpdated>"), QStringLiteral("</LastUpdated>"),
        QStringLiteral("<ID>"),          QStringLiteral("</ID>"),
        QStringLiteral("<Desc>"),        QStringLiteral("</Desc>"),
        QStringLiteral("<WindowDef>"),   QStringLiteral("</WindowDef>"),
        QStringLiteral("<def>"),         QStringLiteral("</def>"),
    };
    // Removing one tag can join the pieces of another ("<De<ID>sc>"): repeat until none is left.
    bool changed = true;
    while (changed) {
        changed = false;
        for (const QString &tag : tags) {
            if (value.contains(tag)) {
                value.remove(tag);
                changed = true;
            }
        }
    }
    return value;
}

// A definitions file read whole, its lines joined without separators; "" when it is missing,
// empty or too large.
QString ReadDefinitionsFile(const QString &path)
{
    if (!FileExists(path))
        return QString();
    if (GetFileSizeByName(path) > MaxDefinitionsFileBytes) {
        LogError(QStringLiteral("Definitions file too large, not read: ") + path);
        return QString();
    }
    return ReadTextFile(path, QString(), QString());
}

} // namespace

bool IsKeywordDefinition(const QString &def)
{
    return def == GoldmineKeyword || def == ActKeyword || def == MaximiserKeyword
        || def == ComObjectKeyword;
}


InterfaceDefClass::InterfaceDefClass(const QString &dataPath, const CapturedWindowInfo &captured,
                                     MatchResult &match)
    : m_dataPath(dataPath), m_captured(captured), m_match(match)
{
}

void InterfaceDefClass::SetDefinitionsService(DefinitionsService *service)
{
    m_service = service;
}

void InterfaceDefClass::SetDeliveryTarget(DeliveryTarget *target)
{
    m_target = target;
}

void InterfaceDefClass::SetDebugLogFlag(const bool *debugLogFlg)
{
    m_debugLogFlg = debugLogFlg;
}

void InterfaceDefClass::SetAllUpperCaseSetting(std::function<bool()> isAllUpperCase)
{
    m_isAllUpperCase = std::move(isAllUpperCase);
}

bool InterfaceDefClass::CapsLockIsON()
{
    return m_target && m_target->CapsLockIsOn();
}

bool InterfaceDefClass::ValidSlot(int x)
{
    return x >= 0 && x < SlotCount;
}

QString InterfaceDefClass::GetDecription(int x) const
{
    return ValidSlot(x) ? m_desc[size_t(x)] : QString();
}

QString InterfaceDefClass::GetWindowDef(int x) const
{
    return ValidSlot(x) ? m_windowDef[size_t(x)] : QString();
}

QString InterfaceDefClass::GetDef(int x) const
{
    return ValidSlot(x) ? m_def[size_t(x)] : QString();
}

QString InterfaceDefClass::GetID(int x) const
{
    return ValidSlot(x) ? m_id[size_t(x)] : QString();
}

void InterfaceDefClass::SaveDefinitions(int x, const QString &Definitions_DescX,
                                        const QString &Definitions_WindowDefX,
                                        const QString &DefinitionsX)
{
    if (!ValidSlot(x))
        return;
    m_desc[size_t(x)] = Definitions_DescX;
    m_windowDef[size_t(x)] = Definitions_WindowDefX;
    m_def[size_t(x)] = DefinitionsX;
}

QString InterfaceDefClass::MarkerPath(int x)
{
    return JoinPath(LogFolder(), QStringLiteral("SendFlg%1.log").arg(x, 2, 10, QLatin1Char('0')));
}

void InterfaceDefClass::SendToServerFlag(int x)
{
    if (!ValidSlot(x))
        return;
    WriteDataLine(QStringLiteral("SendFlg%1").arg(x, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Send"),
                  {QStringLiteral("ss"), QStringLiteral("ss"), QString(), QString(), QString(),
                   QString()});
}

void InterfaceDefClass::SendToServerIfNeedBe(int x, const QString &ApplicationTitle,
                                             const QString &ChildWindow, bool DeleteFlag)
{
    if (!ValidSlot(x))
        return;
    const QString marker = MarkerPath(x);
    if (!FileExists(marker))
        return;
    if (m_service)
        m_service->SendDefTOServer(m_desc[size_t(x)], m_windowDef[size_t(x)], m_def[size_t(x)],
                                   ApplicationTitle, ChildWindow);
    if (DeleteFlag)
        QFile::remove(marker);
}

void InterfaceDefClass::SendMatchedUserDefinitionIfNeedBe(const QString &ApplicationTitle,
                                                          const QString &ChildWindow)
{
    if (UserDefinitionMatched && MatchedSlot >= 0 && MatchedSlot < UserSlotCount)
        SendToServerIfNeedBe(MatchedSlot, ApplicationTitle, ChildWindow, true);
}

QString InterfaceDefClass::DefinitionsPath() const
{
    return JoinPath(m_dataPath, DefinitionsFileName);
}

QString InterfaceDefClass::UserDefinitionsPath() const
{
    return JoinPath(m_dataPath, UserDefinitionsFileName);
}

void InterfaceDefClass::DeleteUserDefinedSettings()
{
    const QString path = UserDefinitionsPath();
    if (QFile::exists(path))
        QFile::remove(path);
    // The user asked for his definitions to go, also those not written yet.
    m_userUnsaved = false;
    m_userFileUnread.clear();
}

void InterfaceDefClass::ReadRecords(QString text, int firstSlot, int lastSlot, int &lastFilled)
{
    for (int s = firstSlot; s <= lastSlot; ++s) {
        QString values[4];
        bool anyTag = false;
        for (size_t t = 0; t < RecordTags.size(); ++t) {
            text.prepend(u' ');
            anyTag = anyTag || text.contains(RecordTags[t].first);
            values[t] = GetBetweenTags(RecordTags[t].first, text, RecordTags[t].second, true);
        }
        m_id[size_t(s)] = values[0];
        m_desc[size_t(s)] = values[1];
        m_windowDef[size_t(s)] = values[2];
        m_def[size_t(s)] = values[3];
        lastFilled = s;
        // A slot that found no tag at all leaves a text without records: the reading ends
        // there instead of filling every further slot with empty texts.
        if (text.size() < 10 || !anyTag)
            return;
    }
}

void InterfaceDefClass::Init()
{
    CurrentDefVersionNo = 0;

    // The user's twenty records; kept as they are while they wait to be written.
    const QString userPath = UserDefinitionsPath();
    const QFileInfo userInfo(userPath);
    const QString userText = m_userUnsaved ? QString() : ReadDefinitionsFile(userPath);
    m_userFileUnread.clear();
    if (!m_userUnsaved && userInfo.exists() && userInfo.size() > 0
        && !userText.contains(QStringLiteral("<ID>"))) {
        // There is a file, but no definitions came from it: it is kept from being overwritten.
        m_userFileUnread = !FileExists(userPath) ? QStringLiteral("it cannot be opened")
                         : userInfo.size() > MaxDefinitionsFileBytes
                             ? QStringLiteral("it is too large")
                             : QStringLiteral("it holds no definitions");
        LogError(QStringLiteral("User definitions file not read (") + m_userFileUnread
                     + QStringLiteral("): ") + userPath);
    }
    if (m_userUnsaved) {
        LogError(QStringLiteral("User definitions not reread: edits wait to be written"), userPath);
    } else if (m_userFileUnread.isEmpty() && !userText.isEmpty()) {
        int lastUser = 0;
        ReadRecords(userText, 0, UserSlotCount - 1, lastUser);
    } else {
        for (int i = 0; i < UserSlotCount; ++i) {
            m_id[size_t(i)] = QString::number(i);
            m_desc[size_t(i)] = QStringLiteral("User Defined ") + QString::number(i + 1);
            m_windowDef[size_t(i)].clear();
            m_def[size_t(i)].clear();
        }
    }

    // The service's definitions: asked of the service a few times while the file is missing.
    const QString path = DefinitionsPath();
    for (int attempt = 1; attempt <= InitAttempts && !FileExists(path) && m_service; ++attempt) {
        m_service->UpdateDefintions();
        LogError(QStringLiteral("Cannot find ") + path + QStringLiteral(" so got from web server!"));
    }
    if (!FileExists(path) && !m_toldDefinitionsMissing) {
        m_toldDefinitionsMissing = true;
        TopMsgBox(QStringLiteral("The application definitions could not be fetched from the "
                                 "lookup service. Only your own definitions can be used until "
                                 "they arrive."),
                  vbExclamation);
    }

    QString serviceText = ReadDefinitionsFile(path);
    CurrentDefVersionNo = LeadingNumber(GetBetweenTags(QStringLiteral("<DefinitionsVersion>"),
                                                       serviceText,
                                                       QStringLiteral("</DefinitionsVersion>")));
    DefinitionsLastUpdated = GetBetweenTags(QStringLiteral("<LastUpdated>"), serviceText,
                                            QStringLiteral("</LastUpdated>"));
    const QString records = GetBetweenTags(QStringLiteral("<DefData>"), serviceText,
                                           QStringLiteral("</DefData>"));
    int last = FirstServiceSlot;
    ReadRecords(records, FirstServiceSlot, SlotCount - 1, last);
    TopDefinition = last;

    CurrentProgVersionNo = LeadingNumber(
        QStringLiteral("%1.%2%3")
            .arg(KORVAL_VERSION_MAJOR)
            .arg(KORVAL_VERSION_MINOR, 2, 10, QLatin1Char('0'))
            .arg(KORVAL_VERSION_REVISION));

    QString pasteKeys = GetSetting(SettingsApplication, QStringLiteral("Delivery"),
                                   QStringLiteral("TerminalPasteKeys"), DefaultTerminalPasteKeys);
    TerminalPasteKeys = pasteKeys.trimmed().isEmpty() ? DefaultTerminalPasteKeys : pasteKeys;
}

bool InterfaceDefClass::Save(const QString &Data)
{
    return WriteTextFile(DefinitionsPath(), Data);
}

QString InterfaceDefClass::UserDefinitionsText(
    const std::array<DefinitionRecord, UserSlotCount> &records, const QString &dateText)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = QStringLiteral("<LastUpdated>") + dateText + QStringLiteral("</LastUpdated>")
                 + lineEnd;
    for (int i = 0; i < UserSlotCount; ++i) {
        const DefinitionRecord &r = records[size_t(i)];
        text += QStringLiteral("<ID>") + QString::number(i) + QStringLiteral("</ID>")
              + QStringLiteral("<Desc>") + WithoutFileTags(r.Desc) + QStringLiteral("</Desc>")
              + QStringLiteral("<WindowDef>") + WithoutFileTags(r.WindowDef)
              + QStringLiteral("</WindowDef>") + QStringLiteral("<def>") + WithoutFileTags(r.Def)
              + QStringLiteral("</def>") + lineEnd;
    }
    return text;
}

QString InterfaceDefClass::UserDefinitionsKeptPath() const
{
    return JoinPath(m_dataPath, QStringLiteral("UserDefinitions-not-read-")
                                    + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                    + QStringLiteral(".xml"));
}

bool InterfaceDefClass::SaveUserDefined()
{
    const QString path = UserDefinitionsPath();
    if (!m_userFileUnread.isEmpty() && QFileInfo::exists(path)) {
        // The file the definitions were not read from goes aside first, whole.
        const QString kept = UserDefinitionsKeptPath();
        if (!QFile::rename(path, kept)) {
            LogError(QStringLiteral("Unread user definitions file could not be kept aside"), path);
            m_userUnsaved = true;
            return false;
        }
        LogError(QStringLiteral("Unread user definitions file kept aside as ") + kept);
        TopMsgBox(QStringLiteral("Your definitions file ") + path
                      + QStringLiteral(" could not be read (") + m_userFileUnread
                      + QStringLiteral("), so the definitions in it were not used. It has been "
                                       "kept as ")
                      + kept + QStringLiteral(", and your definitions are now saved to ") + path
                      + QStringLiteral("."),
                  vbExclamation);
    }
    m_userFileUnread.clear();
    std::array<DefinitionRecord, UserSlotCount> records;
    for (int i = 0; i < UserSlotCount; ++i)
        records[size_t(i)] = {m_id[size_t(i)], m_desc[size_t(i)], m_windowDef[size_t(i)],
                            m_def[size_t(i)]};
    const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    m_userUnsaved = !WriteTextFile(path, UserDefinitionsText(records, date));
    return !m_userUnsaved;
}

} // namespace korval
