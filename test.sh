#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the release build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short bounded run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

# The database dump tests start their own PostgreSQL on 127.0.0.1:5432 (the dump command's fixed port): a
# cluster that Debian's postgresql package started there is stopped first.
if command -v pg_lsclusters >/dev/null 2>&1; then
    pg_lsclusters -h 2>/dev/null | awk '$3 == 5432 && $4 == "online" {print $1, $2}' |
        while read -r versao cluster; do pg_ctlcluster "$versao" "$cluster" stop || true; done
fi

echo "== house style"
scripts/check-format.sh

echo "== release build and tests"
scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j 2 --timeout 900

echo "== sanitizer build and tests"
scripts/build.sh asan
# Cases labelled slow (named *Heavy*: multi-gigabyte files, 100,000 entries, kill loops, a second build) ran
# above; under the sanitizers they would take hours.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j 2 --timeout 900 -LE slow

echo "== fuzz targets"
scripts/build.sh fuzz
scripts/run-fuzz.sh build/fuzz 30
