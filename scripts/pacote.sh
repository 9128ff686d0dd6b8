#!/usr/bin/env bash
# scripts/pacote.sh [FOLDER]: builds the Debian package FOLDER/tarvo-backup_<version>_amd64.deb (default folder
# build/pacote) from a Release build installed under /usr, and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/pacote}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" >/dev/null
rm -f "$dir"/tarvo-backup_*_amd64.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/tarvo-backup_*_amd64.deb
