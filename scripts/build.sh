#!/usr/bin/env bash
# Configures and builds one configuration: build.sh [release|sanitize] [targets...]
# ORVIX_WERROR=ON makes the build treat warnings as errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
shift || true
case "$config" in
  release)  dir="$top/build";      flags=(-DORVIX_WERROR="${ORVIX_WERROR:-OFF}") ;;
  sanitize) dir="$top/build-asan"; flags=(-DORVIX_SANITIZE=ON -DORVIX_FUZZ=ON -DORVIX_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVIX_WERROR="${ORVIX_WERROR:-OFF}") ;;
  *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
elif [ "${#flags[@]}" -gt 0 ]; then
  cmake "$dir" "${flags[@]}" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" ${1:+--target "$@"}
