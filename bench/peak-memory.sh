#!/usr/bin/env bash
# bench/peak-memory.sh EXE [DIR]: peak resident size of `EXE --compactar` for one file of 4 GiB (generated text,
# not a sparse file, so every block is really compressed) and for 100,000 small files (make-tree.sh).
set -euo pipefail
exe=$(realpath "$1")
root=${2:-/tmp/tarvo-bench}
mkdir -p "$root/big" "$root/out"

if [ ! -s "$root/big/4gib.txt" ]; then
    /usr/bin/python3 - "$root/big/4gib.txt" <<'PY'
import sys, random
random.seed(1)
words = [b'backup', b'arquivo', b'posto', b'combustivel', b'Verdal', b'1234', b'\n']
block = b' '.join(random.choice(words) for _ in range(200000))
with open(sys.argv[1], 'wb') as f:
    size = 0
    while size < (4 << 30) + 12345:
        f.write(block); size += len(block)
PY
fi
"$(dirname "$0")/make-tree.sh" "$root/many" 100

for case in big many; do
    rm -f "$root/out/$case.zip"
    QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$exe" --compactar "$root/out/$case.zip" "$root/$case" \
        2> "$root/out/$case.time"
    echo "$case: $(grep -E 'Maximum resident' "$root/out/$case.time" | awk '{print $NF}') KiB peak RSS," \
         "$(grep -E 'Elapsed' "$root/out/$case.time" | awk '{print $NF}') wall," \
         "archive $(stat -c %s "$root/out/$case.zip") bytes"
done
