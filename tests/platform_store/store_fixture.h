// What the store tests share: a temporary folder with the settings folder pointed into it,
// and readers of the files the stores leave there.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/aged_files.h"

#include <sys/stat.h>

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The permission bits of a file or folder; 0 when it is missing.
inline unsigned ModeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The paths below `dir` of the given kinds (hidden and system ones too), relative and sorted.
inline QStringList PathsUnder(const QString &dir, QDir::Filters kinds)
{
    QStringList paths;
    QDirIterator it(dir, kinds | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(dir).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

inline QStringList FilesUnder(const QString &dir)
{
    return PathsUnder(dir, QDir::Files);
}

inline QStringList EntriesUnder(const QString &dir)
{
    return PathsUnder(dir, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// XDG_CONFIG_HOME points at `config` in the test's own temporary folder.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config = dir.filePath("config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    QTemporaryDir dir;
    QString config;
};
