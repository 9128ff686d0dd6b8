# Sourced by the scripts that drive the real program under X: a private folder ($tmp), the list of what was
# started ($pids, stopped by process id in reverse order at exit, then the folder removed), and a private Xvfb
# as $DISPLAY with its own config and runtime folders.
tmp=$(mktemp -d)
pids=()
limpar() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    sleep 0.5
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -9 "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap limpar EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$tmp/display")"
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
