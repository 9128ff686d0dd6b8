#!/usr/bin/env bash
# bench/make-tree.sh DIR [THOUSANDS]: the generated tree of the benchmarks: THOUSANDS folders (default 100)
# "pastaNNN" of 1,000 small text files "arquivoNNNN.txt" each (100,000 files by default; file f holds f % 50
# lines, so one in fifty is empty). Made once: a tree already complete ("DIR/.pronto") is kept.
set -euo pipefail
root=$1
thousands=${2:-100}
if [ -f "$root/.pronto" ] && [ "$(cat "$root/.pronto")" = "$thousands" ]; then
    exit 0
fi
rm -rf "$root"
/usr/bin/python3 - "$root" "$thousands" <<'PY'
import os, sys
root, thousands = sys.argv[1], int(sys.argv[2])
for d in range(thousands):
    folder = os.path.join(root, "pasta%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(1000):
        with open(os.path.join(folder, "arquivo%04d.txt" % f), "w") as out:
            out.write(("arquivo %d da pasta %d\n" % (f, d)) * (f % 50))
with open(os.path.join(root, ".pronto"), "w") as done:
    done.write(str(thousands))
PY
