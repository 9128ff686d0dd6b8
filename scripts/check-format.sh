#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format asks for. The formatter's version is pinned
# (Debian 12's clang-format-14): another version may format the same file differently.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
unformatted=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Arquivos fora do estilo (rode $formatter -i neles):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "format: ok"
