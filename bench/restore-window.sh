#!/usr/bin/env bash
# bench/restore-window.sh BUILD [DIR]: page "Visualizar" over a job of 100 archives of DIR/corpus (made by
# make-corpus.sh, written by `TarvoBackup --compactar`, under 100 stamps as hard links): the time from pressing
# "Restaurar" until the tree is shown, without and with the catalog cached (goal: within 1 s) and
# the window's longest pause while it loads and while the newest backup is restored whole (goal: at most 100 ms
# each), by BUILD/bench/bench_janela_visualizar.
set -euo pipefail
build=$(realpath "$1")
root=${2:-/tmp/tarvo-bench}
corpus="$root/corpus"
work="$root/janela-visualizar"
[ -d "$corpus" ] || { echo "no corpus at $corpus: run bench/make-corpus.sh first" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work/destino"
"$build/app/TarvoBackup" --compactar "$work/modelo.zip" "$corpus" > /dev/null
for i in $(seq -w 0 99); do
    ln "$work/modelo.zip" "$work/destino/202401010000${i}_dados.zip"
done
"$build/bench/bench_janela_visualizar" "$work/destino/dados.zip" "$work/trabalho" "$work/restaurado"
diff -r "$corpus" "$work/restaurado$corpus" > /dev/null && echo "same tree: yes" || echo "same tree: NO"
rm -rf "$work"
