# Sourced by the S3 benchmarks (bash, set -euo pipefail, $work set): starts the shared peer s3-radosgw in $work/gw
# on a free port of 127.0.0.1, stopped when the script exits; sets $peer, $gw, $key, $secret and $endpoint, and
# s3curl (curl with SigV4 and these keys).
peer=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../shared/peers/s3-radosgw
key=BENCHKEY0001
secret=bench/secret+0001
mkdir -p "$work"
port=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])")
gw="$work/gw"
rm -rf "$gw"
trap '"$peer" stop "$gw"' EXIT
"$peer" start "$gw" "$port" "$key" "$secret" >/dev/null
endpoint="http://127.0.0.1:$port"
s3curl() {
    curl -sS -m 600 --noproxy '*' --aws-sigv4 "aws:amz:us-east-1:s3" --user "$key:$secret" \
        -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" "$@"
}
