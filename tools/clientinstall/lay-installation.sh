#!/usr/bin/env bash
# Lays down a local-mode installation for the current user from a build folder:
#   tools/clientinstall/lay-installation.sh BUILD_DIR INSTALL_DIR
# The folder gets the main program, the launcher, the address lookup library, the client
# installer, the uninstaller and the local data manager, and the sample address data (whose
# presence is what switches the main program to local mode). ClientInstall.EXE then records
# the folder in the registry (the machine-wide store as root, else the user's overlay) with the
# marks the main program and the launcher check ("InstVer", "i"), names the library in the
# class map and puts the shipped application definitions in place. The main program publishes
# its command slot ("Mail") when it starts; from then on `lookup` reaches it.
set -euo pipefail
build=${1:?build folder}
dest=${2:?install folder}
bin="$build/bin"
sample="$build/data/sample"

for f in KORVAL_V020702 lookup ClientInstall.EXE UnInstallClient.exe Manager.exe libTavolyPostCodeLookup.so; do
  [ -e "$bin/$f" ] || { echo "lay-installation: $bin/$f is missing (build first)" >&2; exit 1; }
done
for f in PAF_FULL.dat PAF_THOURGHFARE.dat PAF_POSTZON.dat; do
  [ -s "$sample/$f" ] || { echo "lay-installation: $sample/$f is missing (build the sample_data target)" >&2; exit 1; }
done

mkdir -p "$dest"
cp -f "$bin/KORVAL_V020702" "$bin/lookup" "$bin/ClientInstall.EXE" "$bin/UnInstallClient.exe" "$bin/Manager.exe" "$dest/"
cp -fP "$bin"/libTavolyPostCodeLookup.so* "$dest/"
# The menu of the main window starts the manager under its lower-case name.
ln -sfn Manager.exe "$dest/manager.exe"
cp -f "$sample/PAF_FULL.dat" "$sample/PAF_THOURGHFARE.dat" "$sample/PAF_POSTZON.dat" "$dest/"
"$dest/ClientInstall.EXE"
