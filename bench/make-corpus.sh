#!/usr/bin/env bash
# bench/make-corpus.sh [DIR]: copies /usr/include, /usr/share/doc, /usr/lib/gcc and /usr/share/locale into
# DIR/corpus (default /tmp/tarvo-bench), following links (dangling ones are left out), so every tool sees the same
# regular files.
set -uo pipefail
root=${1:-/tmp/tarvo-bench}
corpus="$root/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
for src in /usr/include /usr/share/doc /usr/lib/gcc /usr/share/locale; do
    dest="$corpus/$(echo "$src" | tr / _ | sed 's/^_//')"
    cp -rL "$src" "$dest" 2>/dev/null || true
done
echo "corpus: $corpus"
echo "files: $(find "$corpus" -type f | wc -l)  folders: $(find "$corpus" -type d | wc -l)  bytes: $(du -sb "$corpus" | cut -f1)"
