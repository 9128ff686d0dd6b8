#!/usr/bin/env bash
# bench/restore-goals.sh EXE [RUNS] [DIR]: how far the restore is from its goals. A job (ID 1) whose destination
# folder holds one archive of DIR/corpus (made by make-corpus.sh, written by `EXE --compactar`) under 100 stamps
# (hard links: the catalog reads 100 directories all the same):
#   - `EXE --versoes 1` against `unzip -Z1` over the same 100 archives (goal: at most 0.1 of its time), with the
#     peak RSS of --versoes (goal: at most 128 MiB);
#   - `EXE --restaurar 1 --para OUT` of the newest point against `unzip -q -o ARCHIVE -d OUT` (goal: at most 0.35
#     of its time), the two trees compared with `diff -r`.
# RUNS rounds (default 3) after a warm-up round, the commands alternating; medians. Needs prepare_run_job of the
# same build (found beside it, or pass its path in PREPARE_RUN_JOB).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-3}
root=${3:-/tmp/tarvo-bench}
prepare=${PREPARE_RUN_JOB:-$(dirname "$exe")/../bench/prepare_run_job}
corpus="$root/corpus"
work="$root/restaurar"
prog="$work/programa"
dest="$work/destino"
[ -d "$corpus" ] || { echo "no corpus at $corpus: run bench/make-corpus.sh first" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$prog" "$dest"
cp "$exe" "$prog/TarvoBackup"
"$prepare" "$prog" "$corpus" "$dest/dados.zip"
"$prog/TarvoBackup" --compactar "$work/modelo.zip" "$corpus" > /dev/null
for i in $(seq -w 0 99); do
    ln "$work/modelo.zip" "$dest/202401010000${i}_dados.zip"
done
newest=$(ls "$dest"/*_dados.zip | sort | tail -1)

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
timed() { # prints "wall maxrss_kib"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
    tail -1 "$work/time.txt"
}
declare -a versoes unzipz rss restaurar unzipx
for round in $(seq 0 "$runs"); do
    read -r w m < <(timed "$prog/TarvoBackup" --versoes 1)
    [ "$round" -gt 0 ] && versoes+=("$w") && rss+=("$m")
    read -r w m < <(timed sh -c "for f in '$dest'/*_dados.zip; do unzip -Z1 \"\$f\"; done")
    [ "$round" -gt 0 ] && unzipz+=("$w")
    rm -rf "$work/r1" "$work/r2"
    read -r w m < <(timed "$prog/TarvoBackup" --restaurar 1 --para "$work/r1")
    [ "$round" -gt 0 ] && restaurar+=("$w")
    read -r w m < <(timed unzip -q -o "$newest" -d "$work/r2")
    [ "$round" -gt 0 ] && unzipx+=("$w")
done
diff -r "$work/r1" "$work/r2" > /dev/null && same=yes || same=NO
v=$(printf '%s\n' "${versoes[@]}" | median)
z=$(printf '%s\n' "${unzipz[@]}" | median)
r=$(printf '%s\n' "${rss[@]}" | median)
a=$(printf '%s\n' "${restaurar[@]}" | median)
x=$(printf '%s\n' "${unzipx[@]}" | median)
echo "--versoes over 100 archives: ${v}s, peak RSS $((${r%.*} / 1024)) MiB; unzip -Z1: ${z}s; ratio $(echo "scale=3; $v / $z" | bc)"
echo "--restaurar of the newest point: ${a}s; unzip -q -o: ${x}s; ratio $(echo "scale=3; $a / $x" | bc); same tree: $same"
