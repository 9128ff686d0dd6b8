#!/usr/bin/env bash
# bench/compare-tools.sh EXE [RUNS] [DIR]: compresses DIR/corpus (made by make-corpus.sh) with `EXE --compactar` and
# with the reference tools, RUNS times each (default 5) after one warm-up run, and prints the median wall time,
# the median peak resident size and the archive size of each. Tools run one after another, each with the cores
# of the machine as it uses them by default (zip and Python's zipfile use one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
runs=${2:-5}
root=${3:-/tmp/tarvo-bench}
corpus="$root/corpus"
out="$root/out"
mkdir -p "$out"
cd "$root"

declare -A cmd
cmd[tarvo]="QT_QPA_PLATFORM=offscreen '$exe' --compactar '$out/tarvo.zip' '$corpus'"
cmd[zip]="zip -1 -r -q '$out/zip.zip' corpus"
cmd[7z]="7z a -tzip -mx1 -bd -bso0 '$out/7z.zip' corpus"
cmd[python]="/usr/bin/python3 '$here/python-zip.py' '$out/python.zip' corpus"
cmd[pigz]="tar -cf - corpus | pigz -1 > '$out/pigz.tar.gz'"
declare -A file=([tarvo]=tarvo.zip [zip]=zip.zip [7z]=7z.zip [python]=python.zip [pigz]=pigz.tar.gz)
order="tarvo zip 7z python pigz"

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

declare -A times rss
for run in $(seq 0 "$runs"); do
    for tool in $order; do
        rm -f "$out/${file[$tool]}"
        /usr/bin/time -f "%e %M" -o "$out/time.txt" bash -c "${cmd[$tool]}"
        if [ "$run" -gt 0 ]; then # run 0 warms the page cache
            read -r wall kb < <(tail -1 "$out/time.txt")
            times[$tool]+="$wall "
            rss[$tool]+="$kb "
        fi
    done
done

printf '%-8s %10s %12s %14s %s\n' tool "wall (s)" "peak RSS MiB" "archive bytes" "all runs (s)"
for tool in $order; do
    t=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
    m=$(echo "${rss[$tool]}" | tr ' ' '\n' | grep . | median)
    printf '%-8s %10s %12.1f %14s %s\n' "$tool" "$t" "$(echo "$m / 1024" | bc -l)" \
        "$(stat -c %s "$out/${file[$tool]}")" "${times[$tool]}"
done
unzip -tqq "$out/tarvo.zip" && echo "unzip -t tarvo.zip: ok"
