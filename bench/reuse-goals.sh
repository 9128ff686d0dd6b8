#!/usr/bin/env bash
# bench/reuse-goals.sh EXE [ROUNDS] [DIR] [CORPUS]: the reuse of unchanged files against the careful shell
# (`cp previous.zip new.zip && zip -1 -q -FS new.zip -r data && sync new.zip`), ROUNDS interleaved rounds
# (default 3) after a first run; prints medians and ratios:
#   - nothing changed, `--executar 1` with the check on, and with it off (TARVO_VERIFICAR_ARQUIVOS=0);
#   - a tenth of the files changed (appended to), program and shell each starting from their last archive;
#   - a first run (no record) with reuse on against one with TARVO_REAPROVEITAR=0 (the cost of keeping the record).
# CORPUS defaults to bench/make-corpus.sh's corpus (made when missing). Needs prepare_run_job of the same build
# (found beside it, or pass its path in PREPARE_RUN_JOB) and Info-ZIP's zip.
set -euo pipefail
exe=$(realpath "$1")
rounds=${2:-3}
root=${3:-/tmp/tarvo-reuse-bench}
corpus=${4:-}
prepare=${PREPARE_RUN_JOB:-$(dirname "$exe")/../bench/prepare_run_job}
if [ -z "$corpus" ]; then
    [ -d /tmp/tarvo-bench/corpus ] || "$(dirname "$0")/make-corpus.sh" /tmp/tarvo-bench > /dev/null
    corpus=/tmp/tarvo-bench/corpus
fi
prog="$root/programa"
dest="$root/destino"
shell="$root/shell"
rm -rf "$root"
mkdir -p "$prog" "$dest" "$shell"
cp -rL "$corpus" "$root/data" 2> /dev/null || true # links followed, dangling ones left out
cp "$exe" "$prog/TarvoBackup"
"$prepare" "$prog" "$root/data" "$dest/dados.zip"

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
run() { "$prog/TarvoBackup" --executar 1; }
next() { sleep 1.05; } # a new archive name for the next run (one per second), outside the timing
shell_update() {
    cp "$shell/previous.zip" "$shell/new.zip" && (cd "$root" && zip -1 -q -FS "$shell/new.zip" -r data) &&
        sync "$shell/new.zip" && mv "$shell/new.zip" "$shell/previous.zip"
}
change_tenth() { find "$root/data" -type f | awk 'NR % 10 == 0' | while read -r f; do echo "mudou" >> "$f"; done; }
for k in shell same same_off tenth_shell tenth fresh fresh_off; do : > "$root/$k.times"; done

(cd "$root" && zip -1 -q -r "$shell/previous.zip" data)
sleep 1.2 # the tree's times settle, so the first record holds every file
run > "$root/first.out"
for round in $(seq 1 "$rounds"); do
    seconds shell_update >> "$root/shell.times"
    next
    seconds run >> "$root/same.times"
    next
    TARVO_VERIFICAR_ARQUIVOS=0 seconds run >> "$root/same_off.times"
    change_tenth
    sleep 1.2
    seconds shell_update >> "$root/tenth_shell.times"
    next
    seconds run >> "$root/tenth.times"
    rm -f "$prog"/Reaproveitamento-*.dat
    next
    seconds run >> "$root/fresh.times"
    next
    TARVO_REAPROVEITAR=0 seconds run >> "$root/fresh_off.times"
    rm -f "$dest"/*dados.zip # keep the disk use down; the record of the last run stays valid only for it
    sleep 1.2
    run > /dev/null # a run whose archive the next round's runs reuse
done
grep -h "Reaproveitados" "$root/first.out" || true
echo "files: $(find "$root/data" -type f | wc -l)  bytes: $(du -sb "$root/data" | cut -f1)  rounds: $rounds"
for k in shell same same_off tenth_shell tenth fresh fresh_off; do printf '%-12s median %ss\n' "$k" "$(median < "$root/$k.times")"; done
ratio() { echo "scale=3; $(median < "$root/$1.times") / $(median < "$root/$2.times")" | bc; }
echo "nothing changed, check on:   $(ratio same shell) x the shell (goal <= 1.25)"
echo "nothing changed, check off:  $(ratio same_off shell) x the shell (goal <= 1.0)"
echo "a tenth changed, check on:   $(ratio tenth tenth_shell) x the shell (goal <= 0.6)"
echo "first run, reuse on vs off:  $(ratio fresh fresh_off)"
