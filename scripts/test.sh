#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite: the normal
# build, then the sanitizer build (skip it with ORVIX_NO_SANITIZE=1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
"$top/scripts/build.sh" release
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)")
if [ "${ORVIX_NO_SANITIZE:-0}" != 1 ]; then
  "$top/scripts/build.sh" sanitize
  (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$(nproc)")
fi
