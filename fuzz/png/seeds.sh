#!/bin/sh
# seeds.sh SOURCE_DIR SEEDS: small PNG files of several colour types and
# depths, plain and interlaced (pnmtopng); the byte added to each chooses
# the target's options (mend CRCs, write back).
set -eu
src=$1 seeds=$2
n=0
for spec in "0 1" "0 2" "0 16" "2 8" "3 4" "4 8" "6 16"; do
  set -- $spec
  for il in 0 1; do
    n=$((n + 1))
    /usr/bin/python3 "$src/tests/codecs/png_fixture.py" make pnmtopng "$1" "$2" "$il" "$seeds/seed$n.png"
    printf '\003' >> "$seeds/seed$n.png"
  done
done
