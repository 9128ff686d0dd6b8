#!/usr/bin/env bash
# scripts/run-fuzz.sh <build dir> <seconds>: runs every fuzz target for a bounded time on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=$2
found=0
for target in "$dir"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus=$(mktemp -d)
    if [ -d "fuzz/corpus/$name" ]; then
        cp -r "fuzz/corpus/$name/." "$corpus/"
    fi
    echo "-- $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
    rm -rf "$corpus"
done
[ "$found" = 1 ] || echo "no fuzz targets built"
