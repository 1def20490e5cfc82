#!/bin/sh
# check-demo.sh HOST RUNS: runs orvix-host without a script and checks what
# the demo left in the folder it names: every file it reports as saved (code
# 0) must be an image of its member's size.
set -u
host=$1 runs=$2
mkdir -p "$runs"
log="$runs/demo.log"
TMPDIR="$runs" "$host" >"$log" 2>&1 || { cat "$log"; echo "FAIL: the demo failed"; exit 1; }
cat "$log"
out=$(sed -n 's/^Demo results are in //p' "$log")
[ -n "$out" ] && [ -d "$out" ] || { echo "FAIL: no output folder named"; exit 1; }
case "$out" in "$runs"/orvix-demo-*) ;; *) echo "FAIL: output folder $out is not a new one"; exit 1 ;; esac
grep -q 'member 1 "gradient": 256x128, 24 bits' "$log" || { echo "FAIL: the sample movie is not listed"; exit 1; }
if [ ! -f "$out/results.txt" ]; then
  rm -rf "$out"
  echo "no OrvixGraphicIO: the demo only listed the movie"
  exit 0
fi
status=0
while IFS="$(printf '\t')" read -r file code member; do
  [ "$code" = 0 ] || continue
  case "$member" in
    gradient) want="256 128" ;;
    "colour bars") want="320 180" ;;
    paletted) want="200 150" ;;
    monochrome) want="128 96" ;;
    stripes) want="64 32" ;;
    *) want="" ;;
  esac
  got=$(identify -format '%w %h' "$out/$file" 2>/dev/null)
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file: reported saved, but ImageMagick reads '$got' (want '$want')"
    status=1
  fi
done <"$out/results.txt"
rm -rf "$out"
exit $status
