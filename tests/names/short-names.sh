#!/bin/sh
# short-names.sh CTEST BUILD_DIR MAX: fails, naming them, when tests of the
# build have names longer than MAX characters.
set -eu
ctest=$1 dir=$2 max=$3
list=$(cd "$dir" && "$ctest" -N) || { echo "ctest -N failed"; exit 1; }
long=$(printf '%s\n' "$list" | sed -n 's/^ *Test *#[0-9]*: //p' | awk -v max="$max" 'length($0) > max')
if [ -n "$long" ]; then
  echo "test names longer than $max characters:"
  printf '%s\n' "$long" | cut -c1-200
  exit 1
fi
