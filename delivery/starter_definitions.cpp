#include "delivery/starter_definitions.h"

#include "common/files.h"
#include "delivery/definitions.h"

#include <QFile>

namespace korval {

QString StarterDefinitions()
{
    QFile file(QStringLiteral(":/delivery/Definitions.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool InstallStarterDefinitions(const QString &dataPath)
{
    const QString path = JoinPath(dataPath, DefinitionsFileName);
    if (FileExists(path))
        return false;
    const QString text = StarterDefinitions();
    return !text.isEmpty() && WriteTextFile(path, text);
}

} // namespace korval
