#!/usr/bin/env bash
# bench/s3-upload.sh BUILD_DIR [SIZE_MB] [WORK_DIR]: upload of one archive-sized file (random bytes, 500 MB by
# default) to a local Ceph RADOS Gateway, by bench_s3_upload (the program's S3 upload) and by curl's own SigV4
# upload of the same file to the same bucket, 3 rounds each; prints each time, the medians, their ratio and the
# upload's peak resident size. The object is deleted after every upload and the gateway's garbage collection run
# at once (it keeps at most 1 GiB in memory, and deleted data stays until its collection, hours later by default).
# Needs the packages of scripts/install-deps.sh (radosgw ceph-mon ceph-osd ceph-common uuid-runtime).
set -euo pipefail
build=$(realpath "$1")
size_mb=${2:-500}
work=${3:-/tmp/tarvo-bench-s3}
. "$(dirname "$(realpath "$0")")/s3-gateway.sh"
file="$work/arquivo.zip"
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $((size_mb * 1000000)) ]; then
    head -c $((size_mb * 1000000)) /dev/urandom > "$file"
fi
s3curl -o /dev/null -X PUT "$endpoint/bench"
delete() {
    s3curl -o /dev/null -X DELETE "$endpoint/bench/$1"
    timeout 300 radosgw-admin -c "$gw/ceph.conf" gc process --include-all >/dev/null 2>&1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: > "$work/curl.times"; : > "$work/tarvo.times"; : > "$work/tarvo.rss"
for round in 1 2 3; do
    s3curl -o /dev/null -w "%{time_total}\n" -T "$file" "$endpoint/bench/curl.zip" >> "$work/curl.times"
    delete curl.zip
    S3_ACCESS_KEY=$key S3_SECRET_KEY=$secret /usr/bin/time -v "$build/bench/bench_s3_upload" "$endpoint" bench \
        tarvo.zip "$file" > "$work/tarvo.out" 2> "$work/tarvo.time"
    awk '{print $1}' "$work/tarvo.out" >> "$work/tarvo.times"
    grep -E 'Maximum resident' "$work/tarvo.time" | awk '{print $NF}' >> "$work/tarvo.rss"
    delete tarvo.zip
    echo "round $round: curl $(tail -1 "$work/curl.times") s, tarvo $(tail -1 "$work/tarvo.times") s," \
         "tarvo peak RSS $(tail -1 "$work/tarvo.rss") KiB"
done
c=$(median < "$work/curl.times"); t=$(median < "$work/tarvo.times")
echo "median: curl $c s ($(awk -v s="$c" -v m="$size_mb" 'BEGIN {printf "%.1f", m/s}') MB/s)," \
     "tarvo $t s ($(awk -v s="$t" -v m="$size_mb" 'BEGIN {printf "%.1f", m/s}') MB/s)," \
     "tarvo/curl throughput $(awk -v c="$c" -v t="$t" 'BEGIN {printf "%.0f%%", 100*c/t}')," \
     "peak RSS max $(sort -n "$work/tarvo.rss" | tail -1) KiB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
