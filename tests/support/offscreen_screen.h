// A screen of a given size for Qt's offscreen platform (which otherwise has one of 800x600):
// the platform reads its screens from a configuration file named in QT_QPA_PLATFORM. Call
// before the application object exists; `file` must live as long as the application.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>
#include <QtGlobal>

namespace korval::testing {

inline bool UseOffscreenScreen(int width, int height, QTemporaryFile &file)
{
    file.setFileTemplate(QDir::tempPath() + QStringLiteral("/korval-offscreen-XXXXXX.json"));
    if (!file.open())
        return false;
    const QByteArray config = "{ \"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": true,"
                              " \"screens\": [ { \"name\": \"OffscreenScreen\", \"x\": 0, \"y\": 0,"
                              " \"width\": " + QByteArray::number(width) + ", \"height\": " +
                              QByteArray::number(height) + ", \"logicalDpi\": 96,"
                              " \"dpr\": 1 } ] }";
    if (file.write(config) != config.size() || !file.flush())
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
    return true;
}

// "1280x800" into its two numbers; false for anything else.
inline bool ParseScreenSize(const char *text, int &width, int &height)
{
    const QList<QByteArray> parts = QByteArray(text).split('x');
    bool okW = false, okH = false;
    if (parts.size() != 2)
        return false;
    width = parts.at(0).toInt(&okW);
    height = parts.at(1).toInt(&okH);
    return okW && okH && width > 0 && height > 0;
}

} // namespace korval::testing
