#!/usr/bin/env bash
# bench/reuse-memory.sh EXE [DIR]: peak resident size of a reusing run at 100,000 files. Over the make-tree.sh
# tree (DIR/tree, default DIR /tmp/tarvo-reuse-memory) a job (prepare_run_job of the same build, found beside
# EXE or named in PREPARE_RUN_JOB) runs once to write the first archive and its reuse record, then again, reusing
# it; prints the peak RSS of both runs, of a run with the check off, and of `--verificar` of the last archive.
# With MASSIF=1 the reusing run is also run under valgrind massif (DIR/massif.out).
set -euo pipefail
exe=$(realpath "$1")
root=${2:-/tmp/tarvo-reuse-memory}
prepare=${PREPARE_RUN_JOB:-$(dirname "$exe")/../bench/prepare_run_job}
here=$(dirname "$0")
"$here/make-tree.sh" "$root/tree" 100
prog="$root/programa"
dest="$root/destino"
rm -rf "$prog" "$dest"
mkdir -p "$prog" "$dest"
cp "$exe" "$prog/TarvoBackup"
"$prepare" "$prog" "$root/tree" "$dest/dados.zip"

peak() { # peak RSS in KiB of the command
    /usr/bin/time -f %M -o "$root/time.txt" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    tail -1 "$root/time.txt"
}
export QT_QPA_PLATFORM=offscreen
sleep 1.2 # the tree's times settle, so the first record holds every file
first=$(peak "$prog/TarvoBackup" --executar 1)
sleep 1.05 # a new archive name (one per second)
second=$(peak "$prog/TarvoBackup" --executar 1)
sleep 1.05
off=$(TARVO_VERIFICAR_ARQUIVOS=0 peak "$prog/TarvoBackup" --executar 1)
last=$(find "$dest" -name '*.zip' -printf '%T@ %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
check=$(peak "$prog/TarvoBackup" --verificar "$last")
if [ "${MASSIF:-0}" = 1 ]; then
    sleep 1.05
    valgrind --tool=massif --pages-as-heap=no --massif-out-file="$root/massif.out" "$prog/TarvoBackup" \
        --executar 1 > /dev/null 2>&1
    echo "massif heap peak: $(grep mem_heap_B "$root/massif.out" | cut -d= -f2 | sort -n | tail -1) bytes"
fi
grep -h "Reaproveitados" "$prog"/*.txt 2> /dev/null | tail -1 || true
echo "files: $(find "$root/tree" -type f ! -name .pronto | wc -l)  archive: $(stat -c %s "$last") bytes"
echo "first run:           $first KiB peak RSS"
echo "reusing run:         $second KiB peak RSS (goal < 49,152 KiB)"
echo "reusing, check off:  $off KiB peak RSS"
echo "--verificar:         $check KiB peak RSS"
