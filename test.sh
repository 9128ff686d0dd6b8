#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the release build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short bounded run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

echo "== release build and tests"
scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j 2 --timeout 900

echo "== sanitizer build and tests"
scripts/build.sh asan
# Cases named *Heavy* (multi-gigabyte files, 100,000 entries) are too slow under the sanitizers.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j 2 --timeout 900 -E Heavy

echo "== fuzz targets"
scripts/build.sh fuzz
scripts/run-fuzz.sh build/fuzz 30
