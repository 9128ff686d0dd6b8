#!/usr/bin/env bash
# scripts/build.sh <release|asan|fuzz>: configures and builds into build/<kind>.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=$(nproc)
case "$kind" in
    release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release ;;
    asan) cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON ;;
    fuzz) CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_FUZZ=ON \
              -DTARVO_BUILD_APP=OFF -DTARVO_BUILD_TESTS=OFF ;;
    *) echo "uso: scripts/build.sh release|asan|fuzz" >&2; exit 2 ;;
esac
if [ "$kind" = fuzz ]; then
    # Only the fuzz targets (fuzz/fuzz_*.cpp) and what they link: the rest of the tree is not needed here.
    targets=$(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
    if [ -n "$targets" ]; then
        # shellcheck disable=SC2086
        cmake --build "build/$kind" -j "$jobs" --target $targets
    fi
else
    cmake --build "build/$kind" -j "$jobs"
fi
