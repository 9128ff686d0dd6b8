#!/usr/bin/env bash
# bench/verify-cost.sh EXE [RUNS] [DIR]: the cost of reading each archive back after writing it. A job with one
# folder entry, DIR/corpus (made by make-corpus.sh, "*.*" with subfolders), is run with `EXE --executar 1` with
# the check on and with it switched off (TARVO_VERIFICAR_ARQUIVOS=0), RUNS rounds (default 5) after one warm-up
# round, the two alternating inside each round so both see the same load. Each run writes a fresh archive.
# Prints the median wall time and the median CPU time (user + sys) of each, their ratios, and the median of
# each round's on/off wall ratio. Needs
# prepare_run_job of the same build (found beside it, or pass its path in PREPARE_RUN_JOB).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-5}
root=${3:-/tmp/tarvo-bench}
prepare=${PREPARE_RUN_JOB:-$(dirname "$exe")/../bench/prepare_run_job}
corpus="$root/corpus"
prog="$root/verificar/programa"
dest="$root/verificar/destino"
[ -d "$corpus" ] || { echo "no corpus at $corpus: run bench/make-corpus.sh first" >&2; exit 2; }
mkdir -p "$prog" "$dest"
cp "$exe" "$prog/TarvoBackup"
"$prepare" "$prog" "$corpus" "$dest/dados.zip"

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
declare -A wall cpu
ratios=""
run_once() { # $1: on|off
    rm -f "$dest"/*dados.zip "$prog/TarvoBackup.log"
    local env=()
    [ "$1" = off ] && env=(TARVO_VERIFICAR_ARQUIVOS=0)
    env "${env[@]}" /usr/bin/time -f "%e %U %S" -o "$root/verificar/time.txt" \
        "$prog/TarvoBackup" --executar 1 > "$root/verificar/saida-$1.txt"
    grep -q "Verificado:" "$root/verificar/saida-$1.txt" && [ "$1" = off ] && { echo "check ran while off" >&2; exit 1; }
    read -r w u s < <(tail -1 "$root/verificar/time.txt")
    echo "$w $(echo "$u + $s" | bc)"
}
for round in $(seq 0 "$runs"); do
    declare -A this
    for mode in on off; do
        read -r w c < <(run_once "$mode")
        this[$mode]=$w
        if [ "$round" -gt 0 ]; then # round 0 warms the page cache for the sources
            wall[$mode]+="$w "
            cpu[$mode]+="$c "
        fi
    done
    [ "$round" -gt 0 ] && ratios+="$(echo "scale=4; ${this[on]} / ${this[off]}" | bc) "
done
grep "Verificado:" "$root/verificar/saida-on.txt" | sed 's/^/check line: /'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %12s %14s %s\n' check "wall (s)" "user+sys (s)" "all walls (s)"
for mode in on off; do
    printf '%-6s %12s %14s %s\n' "$mode" "$(echo "${wall[$mode]}" | tr ' ' '\n' | grep . | median)" \
        "$(echo "${cpu[$mode]}" | tr ' ' '\n' | grep . | median)" "${wall[$mode]}"
done
won=$(echo "${wall[on]}" | tr ' ' '\n' | grep . | median)
woff=$(echo "${wall[off]}" | tr ' ' '\n' | grep . | median)
con=$(echo "${cpu[on]}" | tr ' ' '\n' | grep . | median)
coff=$(echo "${cpu[off]}" | tr ' ' '\n' | grep . | median)
echo "wall ratio on/off: $(echo "scale=3; $won / $woff" | bc)   cpu ratio on/off: $(echo "scale=3; $con / $coff" | bc)"
# The machine drifts over minutes; a round's two runs are adjacent, so their ratio is the steadier figure.
echo "median of each round's wall ratio: $(echo "$ratios" | tr ' ' '\n' | grep . | median)"
