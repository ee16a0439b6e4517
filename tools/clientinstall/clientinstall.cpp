// ClientInstall.EXE: makes the installation in this program's own folder usable for the user
// who runs it. It records the folder as the install folder ("PATH"), names the address lookup
// library of the folder in the class map of its ProgID, puts the shipped application
// definitions into the folder when it has none, and then marks the client files as installed
// ("InstVer" = "2"), which is what the main program checks at every start.
#include "common/files.h"
#include "delivery/starter_definitions.h"
#include "library/include/TavolyPostCodeLookup.h"
#include "platform/com/com.h"
#include "platform/store/registry.h"
#include "tools/clientinstall/clientinstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace korval;
using namespace korval::clientinstall;

namespace {

bool WriteText(const QString &name, const QString &text)
{
    store::RegistryValue value;
    value.text = text;
    return store::WriteValue(store::Root::LocalMachine, AdrelloKey, name, value);
}

int Fail(const QString &what)
{
    std::fprintf(stderr, "ClientInstall: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString library = JoinPath(folder, LibraryFileName);
    if (!QFileInfo::exists(library))
        return Fail(QStringLiteral("the address lookup library is missing: ") + library);
    if (!WriteText(PathValue, folder))
        return Fail(QStringLiteral("the install folder could not be recorded"));
    if (!com::RegisterClass(QStringLiteral(TPC_PROGID), library))
        return Fail(QStringLiteral("the address lookup library could not be registered"));
    InstallStarterDefinitions(folder);
    if (!WriteText(InstalledVersionValue, InstalledVersion))
        return Fail(QStringLiteral("the installation could not be marked as done"));
    std::printf("ClientInstall: installed for this user in %s (registry %s)\n", qPrintable(folder),
                qPrintable(store::UserRegistryDir()));
    return 0;
}
