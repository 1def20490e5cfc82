#!/bin/sh
# check-install.sh CMAKE BUILD_DIR: installs the build into a new prefix
# under TMPDIR and checks the tree: the host, the Xtras, the sample movie
# and the demo, the script reference with its example, which runs there.
set -u
cmake=$1 build=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvix-install-XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "cmake --install"; }
for f in bin/orvix-host lib/orvix/Xtras/OrvixGraphicIO.x32 lib/orvix/Xtras/OrvixGraphicEffect.x32 \
         lib/orvix/Xtras/OrvixSoundRec.x32 lib/orvix/Xtras/Lame_enc.dll share/orvix/demo.lua \
         share/orvix/sample-movie/movie.txt share/doc/orvix/reference.md share/doc/orvix/examples/image.lua; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The reference's link to its example leads to the installed example.
grep -q '(examples/image.lua)' "$prefix/share/doc/orvix/reference.md" || fail "the reference does not link the example"
# The installed example runs with the installed host, into a folder it makes.
out="$tmp/example out"
"$prefix/bin/orvix-host" "$prefix/share/doc/orvix/examples/image.lua" "$out" >"$tmp/run" 2>&1 ||
  { cat "$tmp/run"; fail "the installed example fails"; }
[ -s "$out/picture.png" ] || fail "the installed example wrote no picture.png"
exit 0
