// What the definition store tests share: a store on a temporary installation (program and data
// folder, per-user settings, answered boxes), a recording definitions service, and the text of
// a service definitions file.
#pragma once

#include "common/files.h"
#include "common/topbox.h"
#include "delivery/definitions.h"
#include "delivery/definitions_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korval::testing {

// One record of a definitions file.
struct DefinitionText {
    QString id, desc, windowDef, def;
};

// A service definitions file of the given version holding the records.
inline QByteArray ServiceDefinitionsFile(const std::vector<DefinitionText> &records,
                                         int version = 1)
{
    QByteArray text = "<DefinitionsVersion>" + QByteArray::number(version)
                    + "</DefinitionsVersion><DefData>\r\n";
    for (const DefinitionText &r : records)
        text += ("<ID>" + r.id + "</ID><Desc>" + r.desc + "</Desc><WindowDef>" + r.windowDef
                 + "</WindowDef><def>" + r.def + "</def>\r\n")
                    .toUtf8();
    return text + "</DefData>";
}

// Records what the store asks of the lookup service.
struct RecordingDefinitionsService : DefinitionsService {
    int updates = 0;
    std::function<void(int)> onUpdate;  // gets the attempt number
    struct Upload {
        QString desc, windowDef, def, title, child;
    };
    std::vector<Upload> uploads;

    void UpdateDefintions() override
    {
        ++updates;
        if (onUpdate)
            onUpdate(updates);
    }
    void SendDefTOServer(const QString &Desc, const QString &WindowDef, const QString &Def,
                         const QString &ApplicationTitle, const QString &ChildWindowTitle) override
    {
        uploads.push_back({Desc, WindowDef, Def, ApplicationTitle, ChildWindowTitle});
    }
};

// A definition store whose program and data folder is a temporary folder; the prompts of the
// boxes it shows are kept in `boxes`, each answered with OK. `Base` is the GoogleTest fixture
// class (::testing::Test, or TestWithParam for parameterised tests).
template <class Base = ::testing::Test>
class DefinitionsFixture : public Base {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = Texts();
        ProgramFolder() = dir.path();
        dataPath = dir.path();
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r.prompt;
            return QVariant(int(vbOK));
        });
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        Texts() = saved;
    }

    QString Path(const QString &name) const { return dir.filePath(name); }
    static QByteArray ReadBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Makes the text the service definitions file of the folder and loads the store from it.
    void LoadDefinitions(const QByteArray &file)
    {
        WriteBytes(Path(DefinitionsFileName), file);
        defs.Init();
    }

    QTemporaryDir dir;
    ProcessTexts saved;
    QString dataPath;
    QStringList boxes;
    CapturedWindowInfo captured;
    MatchResult match;
    InterfaceDefClass defs{dataPath, captured, match};
};

} // namespace korval::testing
