#!/usr/bin/env bash
# bench/reschedule-cost.sh BUILD [DIR]: how the reschedule step grows with the number of jobs. Times
# BUILD/bench/bench_reschedule_cost over 1,250 to 20,000 jobs (N doubling) and 1,600 jobs, then counts the
# fsync calls of one reschedule of 1,600 and of 10,000 jobs with strace (each file written costs two: the
# file and its folder). Data files are made under DIR (default /tmp/tarvo-bench/reschedule).
set -euo pipefail
build=$(realpath "$1")
root=${2:-/tmp/tarvo-bench/reschedule}
bench="$build/bench/bench_reschedule_cost"
"$bench" "$root" 1250 2500 5000 10000 20000 1600
for jobs in 1600 10000; do
    strace -f -c -e trace=fsync,fdatasync -o "$root/strace-$jobs.txt" "$bench" --once "$root" "$jobs"
    calls=$(awk '$NF == "fsync" || $NF == "fdatasync" {n += $4} END {print n + 0}' "$root/strace-$jobs.txt")
    echo "fsync calls in one reschedule of $jobs jobs: $calls"
done
