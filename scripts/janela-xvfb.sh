#!/usr/bin/env bash
# Starts the real program under a private Xvfb with a D-Bus session and the AT-SPI bus, then drives its window
# with scripts/janela_atspi.py. Everything started here is stopped by its process id at the end.
#
#   scripts/janela-xvfb.sh TarvoBackup verificar          AT-SPI check of the ribbon, fields and lists
#   scripts/janela-xvfb.sh TarvoBackup fotografar PASTA   screenshots into PASTA (with example data)
set -euo pipefail

exe=$(readlink -f "$1")
modo=$2
aqui=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/xvfb-comum.sh
source "$aqui/xvfb-comum.sh"

# The program keeps its data files beside itself: a copy in a folder of its own.
mkdir -p "$tmp/programa"
cp "$exe" "$tmp/programa/TarvoBackup"
# Two jobs with entries and the e-mail settings (the wizard is switched off in them); the first job has three
# backups in a folder of the run's own.
/usr/bin/python3 "$aqui/dados_exemplo.py" "$tmp/programa" "$tmp/backup"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1

cd "$tmp/programa"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 ./TarvoBackup >"$tmp/saida.txt" 2>&1 &
programa=$!
pids+=("$programa")

shift 2
status=0
timeout 120 /usr/bin/python3 "${TARVO_DRIVER:-$aqui/janela_atspi.py}" "$modo" "$@" || status=$?
if ! kill -0 "$programa" 2>/dev/null; then
    echo "O programa terminou durante a verificação:" >&2
    cat "$tmp/saida.txt" >&2
    status=1
fi
exit "$status"
