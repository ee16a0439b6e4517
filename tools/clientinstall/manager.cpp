// Manager.exe: the local data manager of an installation in local mode. Its window lists the
// local address data files of its folder with their dates, sizes and record counts (or says
// there are none); the files themselves are built with korval-databuilder or updated through
// the address lookup library. Without a display it prints the same list.
#include "platform/x11/injector.h"
#include "tools/clientinstall/managerwindow.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

bool DisplayReachable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != u"xcb")
        return true;
    return korval::x11::HaveDisplay();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!DisplayReachable()) {
        QCoreApplication app(argc, argv);
        const QString folder = QCoreApplication::applicationDirPath();
        const QList<korval::LocalDataFileInfo> files = korval::LocalDataFiles(folder);
        if (files.isEmpty())
            std::printf("There are no local address data files in %s.\n", qPrintable(folder));
        for (const korval::LocalDataFileInfo &file : files)
        {
            std::printf("%-20s %s %12lld bytes %10lld postcodes", qPrintable(file.name), qPrintable(file.date),
                        static_cast<long long>(file.size), static_cast<long long>(file.postcodes));
            if (file.premises >= 0)
                std::printf(" %10lld premises", static_cast<long long>(file.premises));
            std::printf("\n");
        }
        return 0;
    }
    QApplication app(argc, argv);
    korval::ManagerWindow window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
