#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite: the normal
# build, then the sanitizer build (skip it with ORVIX_NO_SANITIZE=1).
# Each suite runs with TMPDIR set to a fresh folder, and fails when anything
# is left in it afterwards; skipped tests are listed with their reasons.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvix-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# run_suite BUILD_DIR [VAR=VALUE...]: ctest in BUILD_DIR with a TMPDIR of its own.
run_suite() {
  local dir=$1
  shift
  local tmp="$scratch/$(basename "$dir")"
  mkdir -p "$tmp"
  local status=0
  (cd "$dir" && env TMPDIR="$tmp" "$@" ctest --output-on-failure -LE bench -j "$(nproc)") || status=$?
  /usr/bin/python3 "$top/scripts/skipped-summary.py" "$dir/Testing/Temporary/LastTest.log" || true
  if [ -n "$(ls -A "$tmp")" ]; then
    echo "The tests of $dir left files in TMPDIR:"
    ls -A "$tmp" | head -n 20
    status=1
  fi
  return $status
}

# Both builds treat warnings as errors: the tree stays clean under -Wall
# -Wextra with gcc and with clang.
ORVIX_WERROR=ON "$top/scripts/build.sh" release
run_suite "$top/build"

# The installed tree: the demo runs from it, through a link to the host too.
prefix="$scratch/prefix"
cmake --install "$top/build" --prefix "$prefix" >/dev/null
sh "$top/demo/check-demo.sh" "$prefix/bin/orvix-host" "$scratch/demo-runs" >/dev/null
ln -s "$prefix/bin/orvix-host" "$scratch/orvix-host-link"
"$scratch/orvix-host-link" -e 'assert(#xtras() == 3, "the installed Xtras")'
echo "installed tree: the demo runs from $prefix"
if [ "${ORVIX_NO_SANITIZE:-0}" != 1 ]; then
  # clang's warnings are errors too.
  ORVIX_WERROR=ON "$top/scripts/build.sh" sanitize
  run_suite "$top/build-asan" ASAN_OPTIONS=detect_leaks=1
fi
