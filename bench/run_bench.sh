#!/usr/bin/env bash
# bench/run_bench.sh EXE [RUNS] [DIR]: a run of a job with one folder of 100,000 small files
# (`EXE --executar 1`, log lines printed to a file) against `EXE --compactar` of the same folder, RUNS rounds
# (default 5) after one warm-up round, each round creating a fresh archive; prints the median wall times and
# their ratio. Needs build/.../bench/run_prepare next to the program's build (pass its path in RUN_PREPARE).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-5}
root=${3:-/tmp/tarvo-run-bench}
prepare=${RUN_PREPARE:-$(dirname "$exe")/../bench/run_prepare}
src="$root/arquivos"
prog="$root/programa"
dest="$root/destino"
mkdir -p "$prog" "$dest"

if [ ! -f "$src/.pronto" ]; then
    rm -rf "$src"
    /usr/bin/python3 - "$src" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "pasta%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(1000):
        with open(os.path.join(folder, "arquivo%04d.txt" % f), "w") as fh:
            fh.write(("linha %d da pasta %d\n" % (f, d)) * (1 + f % 8))
open(os.path.join(root, ".pronto"), "w").close()
PY
fi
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
