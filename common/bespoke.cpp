#include "common/bespoke.h"

#include "common/files.h"
#include "common/mailslot.h"
#include "common/system.h"
#include "common/text.h"

#include <QRegularExpression>

namespace korval {
namespace {

const QString InstalledSection = QStringLiteral("Installed");
const QString MailValue = QStringLiteral("Mail");
const QString ReturnedDataName = QStringLiteral("ReturnedData");

} // namespace

QString CommandSlotName(int n)
{
    return CommandSlotPrefix + QString::number(n);
}

bool IsCommandSlotName(const QString &name)
{
    if (!name.startsWith(CommandSlotPrefix))
        return false;
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,2}$"));
    const QString digits = name.mid(CommandSlotPrefix.size());
    return number.match(digits).hasMatch() && digits.toInt() <= MaxCommandSlotNumber;
}

int CreateCommandMailslot(QString &name)
{
    for (int n = 1; n <= MaxCommandSlotNumber; ++n) {
        const int handle = OpenMailslot(CommandSlotName(n), true);
        if (handle > 0) {
            name = CommandSlotName(n);
            return handle;
        }
    }
    name.clear();
    return 0;
}

QString NoCommandSlotMessage()
{
    return ProgramTitle() + QStringLiteral(" cound not create Server mail box!");
}

void PublishCommandMailslot(const QString &name)
{
    SaveSetting(SettingsApplication, InstalledSection, MailValue, name);
}

QString PublishedCommandMailslot()
{
    return GetSetting(SettingsApplication, InstalledSection, MailValue);
}

void SaveReturnedData(const QString &text)
{
    SaveSetting(SettingsApplication, ReturnedDataName, ReturnedDataName, text);
}

QString ReadReturnedData()
{
    return GetSetting(SettingsApplication, ReturnedDataName, ReturnedDataName);
}

QString RunningAnswer(quint64 windowId)
{
    return RunningAnswerPrefix + QString::number(windowId);
}

BespokeCommand ParseBespokeCommand(const QString &command)
{
    BespokeCommand parsed;
    parsed.isPlay = command.left(5) == QStringLiteral("/play");
    if (!parsed.isPlay)
        return parsed;
    QString rest = command + u'|';
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0)
        rest.remove(0, colon + 1);
    const QString bar = QStringLiteral("|");
    const QString comma = QStringLiteral(",");
    parsed.flags = GetField(rest, true, bar);
    parsed.search = GetField(rest, true, bar);
    parsed.appName = GetField(rest, true, bar);
    parsed.pz = GetField(rest, true, bar);
    parsed.a = GetField(rest, true, comma);
    parsed.b = GetField(rest, true, comma);
    parsed.host = GetField(rest, true, bar);
    return parsed;
}

} // namespace korval
