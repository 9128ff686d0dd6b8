#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts Tarvo Backup from a portable folder under build/.
# Without a display (a server, a fresh root shell) it starts a virtual X server with a system tray.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
scripts/build.sh release

portable=build/portable
mkdir -p "$portable"
cp build/release/app/TarvoBackup "$portable/TarvoBackup"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Sem display: iniciando Xvfb em :99 com uma bandeja (trayer)."
    Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
    export DISPLAY=:99
    sleep 1
    trayer --edge bottom --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
    sleep 1
fi
exec "$portable/TarvoBackup" "$@"
