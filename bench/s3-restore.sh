#!/usr/bin/env bash
# bench/s3-restore.sh BUILD_DIR [SIZE_MB] [WORK_DIR]: one 1 MB file restored out of a job's copy of SIZE_MB (500 by
# default) on a local Ceph RADOS Gateway, with no local archive, by BUILD/bench/bench_s3_restore (the catalog read
# from the copy's directory with ranged GETs, then the one entry, as `--restaurar` does); prints the bytes the server
# sent for the directory and for the restore, and checks the file restored byte for byte. The archive is written by
# zip from files of random bytes (10 MB each, the 1 MB file in the middle), so its data is incompressible.
# Needs the packages of scripts/install-deps.sh (radosgw ceph-mon ceph-osd ceph-common uuid-runtime) and zip.
set -euo pipefail
build=$(realpath "$1")
size_mb=${2:-500}
work=${3:-/tmp/tarvo-bench-s3-restore}
rm -rf "$work/files" "$work/restored" "$work/archive.zip"
. "$(dirname "$(realpath "$0")")/s3-gateway.sh"

mkdir -p "$work/files"
count=$((size_mb / 10))
for i in $(seq 1 "$count"); do
    head -c 10000000 /dev/urandom > "$work/files/$(printf 'parte%03d.bin' "$i")"
    if [ "$i" -eq $((count / 2)) ]; then
        head -c 1000000 /dev/urandom > "$work/files/um-mega.bin"
    fi
done
(cd "$work/files" && zip -q -1 "$work/archive.zip" ./*.bin)
archive_size=$(stat -c %s "$work/archive.zip")
s3curl -o /dev/null -X PUT "$endpoint/bench"
s3curl -o /dev/null -T "$work/archive.zip" "$endpoint/bench/copias/20240101000000_dados.zip"
rm "$work/archive.zip"

S3_ACCESS_KEY=$key S3_SECRET_KEY=$secret "$build/bench/bench_s3_restore" "$endpoint" bench copias dados.zip \
    um-mega.bin "$work/restored" 2> "$work/restore.log" | tee "$work/restore.out"
cmp "$work/files/um-mega.bin" "$work/restored/um-mega.bin"
echo "archive: $archive_size bytes on the bucket, $((count + 1)) entries; the restored file is identical"
total=$(sed -n 's/.*total \([0-9]*\) bytes.*/\1/p' "$work/restore.out")
echo "downloaded: $total bytes ($(awk -v t="$total" 'BEGIN {printf "%.2f", t/1000000}') MB; goal under 5 MB)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/files" "$work/restored"
