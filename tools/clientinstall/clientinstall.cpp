// ClientInstall.EXE: makes the installation in this program's own folder usable for the user
// who runs it. It records the folder as the install folder ("PATH"), names the address lookup
// library of the folder in the class map of its ProgID, puts the shipped application
// definitions into the folder when it has none, and then marks the client files as installed
// ("InstVer" = "2", which the main program checks at every start; "i" = "Y", which the
// launcher checks before it hands a command on). Run as root it writes the machine-wide
// registry and the installation serves every user; otherwise the user's own overlay.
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

bool WriteText(const QString &name, const QString &text, store::Store *writtenTo = nullptr,
               store::ValueType type = store::ValueType::String)
{
    store::RegistryValue value;
    value.type = type;
    value.text = text;
    return store::WriteValue(store::Root::LocalMachine, AdrelloKey, name, value, writtenTo);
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
    store::Store registry = store::Store::UserOverlay;
    if (!WriteText(PathValue, folder, &registry))
        return Fail(QStringLiteral("the install folder could not be recorded"));
    if (!com::RegisterClass(QStringLiteral(TPC_PROGID), library))
        return Fail(QStringLiteral("the address lookup library could not be registered"));
    InstallStarterDefinitions(folder);
    if (!WriteText(InstalledVersionValue, InstalledVersion))
        return Fail(QStringLiteral("the installation could not be marked as done"));
    // The launcher's notice that new features must be installed asks for this program: it has
    // now run.
    if (!WriteText(InstallerRunValue, QStringLiteral("Y"), nullptr, store::ValueType::ExpandString))
        return Fail(QStringLiteral("the installation could not be marked as done for the launcher"));
    if (registry == store::Store::MachineWide)
        std::printf("ClientInstall: installed for every user of this machine in %s (machine registry %s)\n",
                    qPrintable(folder), qPrintable(store::MachineRegistryDir()));
    else
        std::printf("ClientInstall: installed for this user in %s (registry %s)\n", qPrintable(folder),
                    qPrintable(store::UserRegistryDir()));
    return 0;
}
