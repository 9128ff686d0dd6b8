#!/usr/bin/env bash
# bench/speed-goals.sh EXE [RUNS] [DIR]: the archiver's speed against the tools it is measured by, on DIR/corpus
# (make-corpus.sh): `EXE --compactar`, `tar -cf - corpus | pigz -1 -p2`, `zip -1 -r`, and reading every file once
# (`find corpus -type f -print0 | xargs -0 cat > /dev/null`, cache warm). One warm-up round, then RUNS rounds
# (default 5) in which the commands alternate, so each sees the same load; prints the median wall time and the
# median user+sys CPU time of each, the ratios of `--compactar` to the others, and the compressed data of the
# archive against Python's zipfile at level 1 (made once; zip-sizes.py counts the data bytes).
# With BASE_EXE set, a second build of the program joins every round (the figures before a change).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-5}
root=${3:-/tmp/tarvo-bench}
base=${BASE_EXE:+$(realpath "$BASE_EXE")}
here=$(cd "$(dirname "$0")" && pwd)
out="$root/out"
mkdir -p "$out"
cd "$root"

declare -A cmd
cmd[tarvo]="QT_QPA_PLATFORM=offscreen '$exe' --compactar '$out/goals-tarvo.zip' corpus > /dev/null"
cmd[pigz]="tar -cf - corpus | pigz -1 -p2 > '$out/goals-pigz.tar.gz'"
cmd[zip]="zip -1 -r -q '$out/goals-zip.zip' corpus"
cmd[read]="find corpus -type f -print0 | xargs -0 cat > /dev/null"
order="tarvo pigz zip read"
if [ -n "$base" ]; then
    cmd[base]="QT_QPA_PLATFORM=offscreen '$base' --compactar '$out/goals-base.zip' corpus > /dev/null"
    order="tarvo base pigz zip read"
fi

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

declare -A wall cpu
for run in $(seq 0 "$runs"); do
    for tool in $order; do
        rm -f "$out"/goals-"$tool".*
        /usr/bin/time -f "%e %U %S" -o "$out/goals-time.txt" bash -c "${cmd[$tool]}"
        if [ "$run" -gt 0 ]; then # round 0 warms the page cache
            read -r w u s < <(tail -1 "$out/goals-time.txt")
            wall[$tool]+="$w "
            cpu[$tool]+="$(echo "$u + $s" | bc) "
        fi
    done
done

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %10s %14s   %s\n' tool "wall (s)" "user+sys (s)" "wall of each round (s)"
declare -A mw mc
for tool in $order; do
    mw[$tool]=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
    mc[$tool]=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
    printf '%-6s %10s %14s   %s\n' "$tool" "${mw[$tool]}" "${mc[$tool]}" "${wall[$tool]}"
done
ratio() { echo "scale=3; $1 / $2" | bc; }
echo "--compactar / tar|pigz -1 -p2: wall $(ratio "${mw[tarvo]}" "${mw[pigz]}")"
echo "--compactar / zip -1 -r:       wall $(ratio "${mw[tarvo]}" "${mw[zip]}")"
echo "--compactar / reading once:    wall $(ratio "${mw[tarvo]}" "${mw[read]}")"
if [ -n "$base" ]; then
    echo "--compactar / before:          wall $(ratio "${mw[tarvo]}" "${mw[base]}"), CPU $(ratio "${mc[tarvo]}" "${mc[base]}")"
fi

if [ ! -s "$out/goals-python.zip" ]; then
    /usr/bin/python3 "$here/python-zip.py" "$out/goals-python.zip" corpus
fi
/usr/bin/python3 "$here/zip-sizes.py" "$out/goals-tarvo.zip" "$out/goals-python.zip" | tee "$out/goals-sizes.txt"
tarvo_data=$(awk '$1 == "goals-tarvo.zip" {print $5}' "$out/goals-sizes.txt")
python_data=$(awk '$1 == "goals-python.zip" {print $5}' "$out/goals-sizes.txt")
echo "compressed data / Python zipfile level 1: $(echo "scale=4; $tarvo_data / $python_data" | bc)"
unzip -tqq "$out/goals-tarvo.zip" && echo "unzip -t goals-tarvo.zip: ok"
