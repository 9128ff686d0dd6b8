#!/usr/bin/env bash
# bench/window-pause.sh BUILD [SIZE_MB] [DIR]: the window's longest pause between handled events (when it could
# not repaint) during a run of a job holding one file of SIZE_MB megabytes of random bytes (default 1024), with
# the check after writing on. Uses BUILD/bench/bench_janela_pausa; the file and the archive go under DIR.
set -euo pipefail
build=$(readlink -f "$1")
tamanho=${2:-1024}
dir=${3:-/tmp/tarvo-bench-janela}
mkdir -p "$dir/origem"
if [ ! -f "$dir/origem/dados.bin" ] || [ "$(stat -c %s "$dir/origem/dados.bin")" -ne $((tamanho * 1048576)) ]; then
    head -c $((tamanho * 1048576)) /dev/urandom >"$dir/origem/dados.bin"
fi
rm -rf "$dir/trabalho"
TARVO_VERIFICAR_ARQUIVOS=1 "$build/bench/bench_janela_pausa" "$dir/origem" "$dir/trabalho"
rm -rf "$dir/trabalho"
