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
cmake --build "build/$kind" -j "$jobs"
