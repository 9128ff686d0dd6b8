#!/usr/bin/env bash
# bench/run-vs-compactar.sh EXE [RUNS] [DIR]: a run of a job with one folder of 100,000 small files
# (make-tree.sh; `EXE --executar 1`, log lines printed to a file) against `EXE --compactar` of the same folder,
# RUNS rounds (default 5) after one warm-up round, each round creating a fresh archive; prints the median wall
# times and their ratio. Needs prepare_run_job of the same build (found beside it, or pass its path in
# PREPARE_RUN_JOB).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-5}
root=${3:-/tmp/tarvo-run-bench}
prepare=${PREPARE_RUN_JOB:-$(dirname "$exe")/../bench/prepare_run_job}
src="$root/arquivos"
prog="$root/programa"
dest="$root/destino"
mkdir -p "$prog" "$dest"

"$(dirname "$0")/make-tree.sh" "$src" 100
rm -f "$src/.pronto.zip"

cp "$exe" "$prog/TarvoBackup"
"$prepare" "$prog" "$src" "$dest/dados.zip"

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
: > "$root/executar.times"
: > "$root/compactar.times"
for round in $(seq 0 "$runs"); do
    rm -f "$dest"/*dados.zip "$root/compactar.zip" "$prog/TarvoBackup.log"
    t0=$(date +%s.%N)
    "$prog/TarvoBackup" --compactar "$root/compactar.zip" "$src" > /dev/null
    t1=$(date +%s.%N)
    "$prog/TarvoBackup" --executar 1 > "$root/executar.out"
    t2=$(date +%s.%N)
    if [ "$round" -gt 0 ]; then
        echo "$t1 - $t0" | bc >> "$root/compactar.times"
        echo "$t2 - $t1" | bc >> "$root/executar.times"
    fi
done
c=$(median < "$root/compactar.times")
e=$(median < "$root/executar.times")
lines=$(wc -l < "$root/executar.out")
echo "files: $(find "$src" -type f -name '*.txt' | wc -l)  log lines printed: $lines"
echo "--compactar median: ${c}s"
echo "--executar median:  ${e}s"
echo "ratio: $(echo "scale=3; $e / $c" | bc)"
