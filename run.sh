#!/usr/bin/env bash
# Installs what is needed, builds the program in Release and starts Tarvo Backup from a portable folder
# under build/ (the data files and the log file live beside the program there). Arguments are passed on,
# e.g. ./run.sh /autorun or ./run.sh --listar.
# Without a display (a server, a fresh root shell) it starts a virtual X server with a system tray (trayer)
# and stops both when the program ends.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target TarvoBackup

portable=build/portable
mkdir -p "$portable"
cp build/release/app/TarvoBackup "$portable/TarvoBackup.new"
mv -f "$portable/TarvoBackup.new" "$portable/TarvoBackup"

helpers=()
stop_helpers() {
    for pid in "${helpers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_helpers EXIT

case "${1:-}" in
    --*) exec "$portable/TarvoBackup" "$@" ;; # headless commands need no display
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$displayfile" >/dev/null 2>&1 &
    helpers+=("$!")
    for _ in $(seq 50); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(cat "$displayfile")"
    rm -f "$displayfile"
    echo "Sem display: Xvfb em $DISPLAY com uma bandeja do sistema (trayer)."
    trayer --edge bottom --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
    helpers+=("$!")
    sleep 1
fi

# Ctrl+C or a TERM to this script ends the program in order (it writes its data files), then the helpers.
"$portable/TarvoBackup" "$@" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' INT TERM
status=0
wait "$program" || status=$?
# A signal interrupts the first wait; wait again for the program's own end.
while kill -0 "$program" 2>/dev/null; do
    wait "$program" || status=$?
done
exit "$status"
