#!/usr/bin/env bash
# bench/collection-cost.sh BUILD [DIR]: the cost per file of collecting trees of 10,000, 25,000, 50,000 and
# 100,000 files (made by make-tree.sh under DIR, default /tmp/tarvo-bench/collect) with BUILD/bench/
# bench_collection_cost; the time per item stays flat when the cost per item is constant.
set -euo pipefail
build=$(realpath "$1")
root=${2:-/tmp/tarvo-bench/collect}
here=$(dirname "$0")
trees=()
for thousands in 10 25 50 100; do
    "$here/make-tree.sh" "$root/n$thousands" "$thousands"
    trees+=("$root/n$thousands")
done
"$build/bench/bench_collection_cost" "${trees[@]}"
