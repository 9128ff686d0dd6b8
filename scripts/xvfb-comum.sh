# Sourced by the scripts that drive the real program under X: a private folder ($tmp), the list of what was
# started ($pids, stopped by process id in reverse order at exit, then the folder removed), and a private Xvfb
# as $DISPLAY with its own config and runtime folders.
tmp=$(mktemp -d)
pids=()
limpar() {
    # Each one is given up to 10 s to end by itself: an X server stopped hard leaves its lock and socket
    # behind for the next server that takes the same display number.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || continue
        for _ in $(seq 100); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
        kill -9 "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap limpar EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.txt" &
pids+=($!)
# On a loaded machine the server may take many seconds to start. Nothing goes on before it answers: without
# this, DISPLAY would be ":" (which X clients read as ":0", maybe another test's server).
for _ in $(seq 600); do
    grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null && DISPLAY=":$(cat "$tmp/display")" xdotool getdisplaygeometry \
        >/dev/null 2>&1 && break
    sleep 0.1
done
if ! grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; then
    echo "FALHOU: o Xvfb não informou sua tela em 60 s" >&2
    cat "$tmp/xvfb.txt" >&2
    exit 1
fi
export DISPLAY=":$(cat "$tmp/display")"
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "FALHOU: o Xvfb em $DISPLAY não atende" >&2
    cat "$tmp/xvfb.txt" >&2
    exit 1
fi
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
