#!/usr/bin/env bash
# Installs what is needed, builds, and runs the demo: orvix-host with no script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
echo "Building orvix-host and the Xtras into $top/build (a minute or so the first time)..." >&2
"$top/scripts/build.sh" release >/dev/null
exec "$top/build/host/orvix-host" "$@"
