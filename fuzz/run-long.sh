#!/usr/bin/env bash
# Long fuzzing runs, for a person to start (CI runs each target for a few
# seconds only): every libFuzzer target of the sanitizer build, several side
# by side, each for the time given and each growing a corpus that is kept
# between runs, so that the next run starts where the last one stopped.
#
#   fuzz/run-long.sh [-t SECONDS] [-n RUNS] [-w WORKERS] [-j PARALLEL] [-b BUILD] [-o OUT] [NAME...]
#
#   -t SECONDS   time per target (default 3600)
#   -n RUNS      also stop a target after this many executions (default: no
#                limit but the time)
#   -w WORKERS   processes per target (default 1), all on its one corpus:
#                libFuzzer's -jobs and -workers, each reloading what the
#                others found; -n is then shared out among them, and each
#                one's log is OUT/<target>/run-<start>/fuzz-<n>.log
#   -j PARALLEL  targets run at once (default: half the cores)
#   -b BUILD     the sanitizer build folder (default build-asan); it is
#                built first with scripts/build.sh sanitize when it has no
#                fuzz targets yet
#   -o OUT       where corpora, findings and logs are kept (default
#                $ORVIX_FUZZ_DIR, else fuzz-long/ at the top of the tree)
#   NAME...      only the targets whose name contains one of these words
#                (fuzz_gif, psd, ...); default: every target the build has
#
# For each target OUT/<target>/ holds corpus/ (kept), findings/ (crash-,
# leak-, timeout- and oom- files; replay one with `<target> FILE`) and
# log.txt (each run appended, after a line naming its start). The seeds of
# the short CI run are added to the corpus on every start. After each target
# a line gives its run's executions (summed over the workers), libFuzzer's
# last coverage figures, the corpus size and the findings. The exit status
# is 1 when any target left a finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=3600
runs=-1
workers=1
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
build="$top/build-asan"
out="${ORVIX_FUZZ_DIR:-$top/fuzz-long}"
while getopts "t:n:w:j:b:o:h" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    n) runs=$OPTARG ;;
    w) workers=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build=$(cd "$OPTARG" && pwd) ;;
    o) out=$OPTARG ;;
    *) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

targets() { find "$build/fuzz" -type f -perm -u+x -name 'fuzz_*' 2>/dev/null | sort; }
if [ -z "$(targets)" ]; then
  [ "$build" = "$top/build-asan" ] || { echo "no fuzz targets in $build" >&2; exit 2; }
  "$top/scripts/build.sh" sanitize
fi

selected=()
while read -r t; do
  name=$(basename "$t")
  if [ $# -eq 0 ]; then
    selected+=("$t")
  else
    for word in "$@"; do
      case "$name" in *"$word"*) selected+=("$t"); break ;; esac
    done
  fi
done < <(targets)
[ ${#selected[@]} -gt 0 ] || { echo "no fuzz target matches: $*" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
echo "fuzzing ${#selected[@]} targets for ${seconds}s each, $parallel at once, into $out"

# One target: its seeds (made by the CI's seed step when not there yet),
# then libFuzzer on the kept corpus with the seeds as a second folder.
run_one() {
  local target=$1 name seeds dir
  name=$(basename "$target")
  seeds="$(dirname "$target")/seeds"
  dir="$out/$name"
  mkdir -p "$dir/corpus" "$dir/findings"
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    ctest --test-dir "$build" -R "^${name}_seeds\$" >/dev/null 2>&1 || true
  fi
  local folders=("$dir/corpus")
  [ -d "$seeds" ] && folders+=("$seeds")
  local stamp each=$runs
  stamp=$(date -u +%Y%m%dT%H%M%SZ)
  local flags=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
               -artifact_prefix="$dir/findings/")
  if [ "$workers" -gt 1 ]; then
    [ "$runs" -lt 0 ] || each=$(( (runs + workers - 1) / workers ))
    flags+=(-jobs="$workers" -workers="$workers")
    mkdir -p "$dir/run-$stamp"
  fi
  flags+=(-runs="$each")
  echo "=== run of $stamp: ${flags[*]}" >>"$dir/log.txt"
  (cd "$dir/run-$stamp" 2>/dev/null || cd "$dir"
   exec "$target" "${flags[@]}" "${folders[@]}") >>"$dir/log.txt" 2>&1 &
  local fuzzer=$!
  trap 'kill "$fuzzer" 2>/dev/null; exit 130' INT TERM
  wait "$fuzzer" || true
  trap - INT TERM
  # This run's output alone: its workers' logs, or its part of log.txt.
  run_log() {
    if [ "$workers" -gt 1 ]; then cat "$dir/run-$stamp"/fuzz-*.log; else sed -n "/^=== run of $stamp:/,\$p" "$dir/log.txt"; fi
  }
  local found execs coverage
  found=$(find "$dir/findings" -type f | wc -l)
  execs=$(run_log | awk '/stat::number_of_executed_units/ { s += $2 } END { print s + 0 }')
  coverage=$(run_log | grep -E '^#[0-9]+.*cov:' | tail -1 | sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
  echo "$name: $execs executions, ${coverage:-no coverage line}, $(find "$dir/corpus" -type f | wc -l) inputs in the corpus, $found findings"
}

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  exit 130
}
trap stop INT TERM

for target in "${selected[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$target" &
  pids+=($!)
done
wait

status=0
for target in "${selected[@]}"; do
  name=$(basename "$target")
  if [ -n "$(find "$out/$name/findings" -type f 2>/dev/null)" ]; then
    echo "findings of $name:"
    find "$out/$name/findings" -type f | sed 's/^/  /'
    status=1
  fi
done
exit $status
