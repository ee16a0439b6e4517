// Manager.exe: the local data manager of an installation in local mode. It lists the local
// address data files of its folder with their sizes; the files themselves are built with
// korval-databuilder or updated through the address lookup library.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QDir folder(QCoreApplication::applicationDirPath());
    std::printf("Local address data in %s:\n", qPrintable(folder.path()));
    for (const char *name : {"PAF_FULL.dat", "PAF_THOURGHFARE.dat", "PAF_POSTZON.dat"}) {
        const QFileInfo file(folder.filePath(QString::fromLatin1(name)));
        if (file.exists())
            std::printf("  %-20s %lld bytes\n", name, static_cast<long long>(file.size()));
        else
            std::printf("  %-20s missing\n", name);
    }
    return 0;
}
