// What the hot-key tests share: the program folder (where "HotKey.xml" lives) is a temporary
// folder, and the prompts of the boxes shown are kept, each answered with OK.
#pragma once

#include "common/files.h"
#include "common/topbox.h"
#include "delivery/hotkey.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korval::testing {

class HotKeyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedFolder = ProgramFolder();
        ProgramFolder() = dir.path();
        SetTopBoxHandler([this](const TopBoxRequest &r) {
            boxes << r.prompt;
            return QVariant(vbOK);
        });
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        ProgramFolder() = savedFolder;
    }
    static QByteArray FileBytes()
    {
        QFile f(zHotKey::FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteFile(const QByteArray &bytes)
    {
        QFile f(zHotKey::FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString savedFolder;
    QStringList boxes;
};

} // namespace korval::testing
