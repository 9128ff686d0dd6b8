#!/usr/bin/env bash
# Under a private Xvfb with a real system tray (trayer as the tray host):
#  1. the tray test (its binary on the xcb platform): the icon turns during a scheduled run, its balloon shows,
#     a click of the mouse on the icon opens the window;
#  2. the real program, started normally and then with /autorun, runs a job due 15 seconds after its start
#     by itself: the archive passes unzip -t, the log file shows the run, and the job's next run moved on.
# Everything started here is stopped by its process id at the end.
#
#   scripts/bandeja-xvfb.sh TESTE_DA_BANDEJA TarvoBackup
set -euo pipefail

teste=$(readlink -f "$1")
exe=$(readlink -f "$2")
aqui=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/xvfb-comum.sh
source "$aqui/xvfb-comum.sh"

# The tray host's window is mapped before it claims the tray: what the test needs is the selection's owner.
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true >"$tmp/trayer.txt" 2>&1 &
bandeja=$!
pids+=("$bandeja")
for _ in $(seq 600); do
    /usr/bin/python3 "$aqui/dono_bandeja.py" >/dev/null 2>&1 && break
    kill -0 "$bandeja" 2>/dev/null || break
    sleep 0.1
done
if ! /usr/bin/python3 "$aqui/dono_bandeja.py" >/dev/null 2>&1; then
    echo "FALHOU: o trayer não assumiu a bandeja do sistema em $DISPLAY" >&2
    kill -0 "$bandeja" 2>/dev/null || echo "o trayer terminou:" >&2
    cat "$tmp/trayer.txt" >&2
    exit 1
fi

status=0
echo "== a bandeja"
TARVO_PLATAFORMA_TESTE=xcb timeout 120 "$teste" || status=1

for modo in normal autorun; do
    echo "== o programa ($modo) roda sozinho um trabalho agendado"
    base="$tmp/$modo"
    mkdir -p "$base/programa" "$base/origem/sub" "$base/destino"
    cp "$exe" "$base/programa/TarvoBackup"
    head -c 200000 /dev/urandom >"$base/origem/dados.bin"
    echo "um texto" >"$base/origem/sub/nota.txt"
    vence=$(cd "$aqui" && /usr/bin/python3 dados_agendado.py "$base/programa" "$base/origem" \
        "$base/destino/agendado.zip" 15)
    argumentos=()
    [ "$modo" = autorun ] && argumentos=(/autorun)
    (cd "$base/programa" && exec env QT_QPA_PLATFORM=xcb ./TarvoBackup "${argumentos[@]}" >"$base/saida.txt" 2>&1) &
    programa=$!
    pids+=("$programa")
    arquivo=""
    for _ in $(seq 600); do
        arquivo=$(find "$base/destino" -name '*.zip' -print -quit)
        [ -n "$arquivo" ] && grep -q "FIM" "$base/programa/TarvoBackup.log" 2>/dev/null && break
        sleep 0.1
    done
    if [ -z "$arquivo" ]; then
        echo "FALHOU: nenhum arquivo em 60 s" >&2
        cat "$base/programa/TarvoBackup.log" "$base/saida.txt" >&2 || true
        status=1
    else
        unzip -tq "$arquivo" || { echo "FALHOU: unzip -t $arquivo" >&2; status=1; }
        grep -q "<Agendado>" "$base/programa/TarvoBackup.log" || { echo "FALHOU: o log não mostra a execução" >&2; status=1; }
    fi
    kill -TERM "$programa" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$programa" 2>/dev/null || break; sleep 0.1; done
    proxima=$(grep -o 'DataProxBak="[^"]*"' "$base/programa/Jobs.xml" | cut -d'"' -f2)
    if [ "$proxima" = "$vence" ] || [ -z "$proxima" ]; then
        echo "FALHOU: a próxima execução não avançou ($vence -> $proxima)" >&2
        status=1
    fi
done
exit "$status"
