// UnInstallClient.exe: undoes what ClientInstall.EXE recorded for the user who runs it (the
// install folder, the class map entry of the address lookup library and the installed
// markers). The files of the install folder stay where they are.
#include "library/include/TavolyPostCodeLookup.h"
#include "platform/com/com.h"
#include "platform/store/registry.h"
#include "tools/clientinstall/clientinstall.h"

#include <QCoreApplication>
#include <cstdio>

using namespace korval;
using namespace korval::clientinstall;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool ok = store::DeleteValue(store::Root::LocalMachine, AdrelloKey, InstalledVersionValue);
    ok = store::DeleteValue(store::Root::LocalMachine, AdrelloKey, PathValue) && ok;
    ok = store::DeleteValue(store::Root::LocalMachine, AdrelloKey, InstallerRunValue) && ok;
    ok = store::DeleteValue(store::Root::LocalMachine, com::ClassKeyPath(QStringLiteral(TPC_PROGID)),
                            com::LibraryValueName) && ok;
    std::printf(ok ? "UnInstallClient: the client is no longer installed for this user\n"
                   : "UnInstallClient: some values could not be removed\n");
    return ok ? 0 : 1;
}
