#!/bin/sh
# run_fuzz.sh FUZZER SOURCE_DIR SECONDS: seeds a corpus with small PNG files of
# several colour types (pnmtopng, ImageMagick), then fuzzes for SECONDS.
set -eu
fuzzer=$1 src=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
n=0
for spec in "0 1" "0 2" "0 16" "2 8" "3 4" "4 8" "6 16"; do
  set -- $spec
  for il in 0 1; do
    n=$((n + 1))
    /usr/bin/python3 "$src/tests/codecs/png_fixture.py" make pnmtopng "$1" "$2" "$il" "$work/seed$n.png"
    # The last byte chooses the target's options: mend CRCs, write back.
    printf '\003' >> "$work/seed$n.png"
  done
done
cp "$work"/seed*.png "$work/corpus/"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$work/" "$work/corpus" 2>"$work/log" || {
  tail -60 "$work/log"
  for f in "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-*; do
    [ -e "$f" ] && { echo "kept input: $f"; od -An -tx1 "$f" | head -20; }
  done
  exit 1
}
tail -3 "$work/log"
