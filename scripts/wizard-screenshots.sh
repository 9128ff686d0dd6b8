#!/usr/bin/env bash
# Pictures of the backup wizard's five pages under a real X server (Xvfb), saved in docs/assistente/.
# Usage: scripts/wizard-screenshots.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target capturas_assistente
unset QT_QPA_PLATFORM
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/wizard/capturas/capturas_assistente" docs/assistente
ls -1 docs/assistente
