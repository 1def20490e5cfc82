#!/bin/sh
# run.sh HOST PROBES CLI_DIR CASE: one command-line case of orvix-host.
set -u
host=$1 probes=$2 dir=$3 case=$4
check="$dir/../../e2e/check.lua"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvix-cli-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $case in
  values|members)
    "$host" --xtras "$probes" --prelude "$check" "$dir/$case.lua" "$tmp"
    exit $? ;;
  failing_script)
    "$host" --xtras "$probes" "$dir/raises.lua" >"$tmp/out" 2>"$tmp/err"
    [ $? -eq 1 ] || fail "a raising script must exit with 1"
    grep -q "raises.lua:3: deliberate" "$tmp/err" || fail "no error text: $(cat "$tmp/err")"
    grep -q "stack traceback" "$tmp/err" || fail "no traceback"
    grep -q "'inner'" "$tmp/err" || fail "traceback without the function"
    grep -q "before" "$tmp/out" || fail "output before the error is lost"
    printf 'x = = 1\n' >"$tmp/syntax.lua"
    "$host" --xtras "$probes" "$tmp/syntax.lua" 2>"$tmp/err"
    [ $? -eq 1 ] || fail "a syntax error must exit with 1"
    "$host" --xtras "$probes" "$tmp/missing.lua" 2>"$tmp/err"
    [ $? -eq 1 ] || fail "a missing script must exit with 1"
    printf 'check(1 == 2, "one is not two")\nprint("not reached")\n' >"$tmp/check.lua"
    "$host" --xtras "$probes" --prelude "$check" "$tmp/check.lua" >"$tmp/out" 2>"$tmp/err"
    [ $? -eq 1 ] || fail "a failed check must exit with 1"
    grep -q "one is not two" "$tmp/err" || fail "check message missing"
    grep -q "not reached" "$tmp/out" && fail "the script went on after a failed check"
    printf 'setAuthoring(true) ProbeMessage("to the window")\n' >"$tmp/auth.lua"
    "$host" --xtras "$probes" "$tmp/auth.lua" 2>"$tmp/err" || fail "authoring script failed"
    grep -qx "to the window" "$tmp/err" || fail "message-window line not on stderr"
    printf 'ProbeMessage("hidden")\n' >"$tmp/quiet.lua"
    "$host" --xtras "$probes" "$tmp/quiet.lua" 2>"$tmp/err" || fail "quiet script failed"
    grep -q "hidden" "$tmp/err" && fail "message-window line printed outside authoring mode"
    "$host" --xtras "$probes" --authoring "$tmp/quiet.lua" 2>"$tmp/err" || fail "--authoring failed"
    grep -qx "hidden" "$tmp/err" || fail "--authoring does not print message-window lines"
    exit 0 ;;
  usage)
    "$host" --bogus 2>"$tmp/err"
    [ $? -eq 2 ] || fail "an unknown option must exit with 2"
    grep -q "unknown option --bogus" "$tmp/err" || fail "the unknown option is not named: $(cat "$tmp/err")"
    "$host" --xtras 2>"$tmp/err"
    [ $? -eq 2 ] || fail "a missing option value must exit with 2"
    grep -q "option --xtras needs a value" "$tmp/err" || fail "the option without value is not named"
    "$host" -e 2>"$tmp/err"
    [ $? -eq 2 ] || fail "-e without code must exit with 2"
    # Help on stdout with exit 0, as interpreters do; the version.
    "$host" --help >"$tmp/out" 2>"$tmp/err" || fail "--help must exit with 0"
    grep -q "^usage: orvix-host" "$tmp/out" || fail "--help prints no usage on stdout"
    [ -s "$tmp/err" ] && fail "--help writes to stderr"
    "$host" -h >"$tmp/out" || fail "-h must exit with 0"
    grep -q -- "--xtras DIR" "$tmp/out" || fail "-h lists no options"
    "$host" --version >"$tmp/out" || fail "--version must exit with 0"
    grep -q "^orvix-host [0-9]" "$tmp/out" || fail "no version: $(cat "$tmp/out")"
    # A chunk with -e, a script from standard input.
    out=$("$host" --xtras "$probes" -e 'print("chunk", ProbeBHello ~= nil)' -e 'print("second")')
    [ "$out" = "$(printf 'chunk\ttrue\nsecond')" ] || fail "-e chunks: $out"
    "$host" --xtras "$probes" -e 'error("boom")' 2>"$tmp/err"
    [ $? -eq 1 ] || fail "a failing chunk must exit with 1"
    out=$(printf 'print("from stdin", args[1])\n' | "$host" --xtras "$probes" - x)
    [ "$out" = "$(printf 'from stdin\tx')" ] || fail "script from stdin: $out"
    # A missing or empty Xtras folder named on the command line is an error.
    "$host" --xtras "$tmp/missing" -e 'print(1)' 2>"$tmp/err"
    [ $? -eq 2 ] || fail "a missing --xtras folder must exit with 2"
    grep -q "no such folder" "$tmp/err" || fail "the missing folder is not said"
    mkdir "$tmp/empty"
    "$host" --xtras "$tmp/empty" -e 'print(1)' 2>"$tmp/err"
    [ $? -eq 2 ] || fail "an --xtras folder where nothing loads must exit with 2"
    # Extensions in any case; a second copy of an Xtra is skipped with one line.
    mkdir "$tmp/mixed"
    cp "$probes/ProbeA.x32" "$tmp/mixed/ProbeA.X32"
    cp "$probes/ProbeA.x32" "$tmp/mixed/ProbeA-copy.x32"
    ln -s ProbeA.X32 "$tmp/mixed/ProbeA-link.x32"
    "$host" --xtras "$tmp/mixed" -e 'assert(#xtras() == 1, #xtras())' 2>"$tmp/err" || fail "mixed folder: $(cat "$tmp/err")"
    [ "$(grep -c skipped "$tmp/err")" -eq 2 ] || fail "copies not reported once each: $(cat "$tmp/err")"
    # The Xtras folder comes from ORVIX_XTRAS unless --xtras names one.
    printf 'assert(ProbeBHello, "probes not loaded")\n' >"$tmp/env.lua"
    ORVIX_XTRAS="$probes" "$host" "$tmp/env.lua" 2>"$tmp/err" || fail "ORVIX_XTRAS not used: $(cat "$tmp/err")"
    ORVIX_XTRAS=/nonexistent "$host" --xtras "$probes" "$tmp/env.lua" 2>"$tmp/err" || fail "--xtras does not win"
    # A folder ORVIX_XTRAS names is as binding as one --xtras names.
    printf 'print("ran")\n' >"$tmp/none.lua"
    ORVIX_XTRAS="$tmp/empty" "$host" "$tmp/none.lua" >"$tmp/out" 2>"$tmp/err"
    [ $? -eq 2 ] || fail "an ORVIX_XTRAS folder where nothing loads must exit with 2"
    grep -q "ORVIX_XTRAS $tmp/empty: no Xtra loads" "$tmp/err" || fail "the empty ORVIX_XTRAS folder is not named: $(cat "$tmp/err")"
    [ -s "$tmp/out" ] && fail "the script ran with an empty ORVIX_XTRAS folder"
    ORVIX_XTRAS="$tmp/missing" "$host" "$tmp/none.lua" >"$tmp/out" 2>"$tmp/err"
    [ $? -eq 2 ] || fail "a missing ORVIX_XTRAS folder must exit with 2"
    grep -q "ORVIX_XTRAS $tmp/missing: no such folder" "$tmp/err" || fail "the missing ORVIX_XTRAS folder is not named: $(cat "$tmp/err")"
    [ -s "$tmp/out" ] && fail "the script ran with a missing ORVIX_XTRAS folder"
    # os.exit keeps its code and still unloads the Xtras.
    printf 'os.exit(3)\n' >"$tmp/exit.lua"
    ORVIX_PROBE_LOG="$tmp/log" "$host" --xtras "$probes" "$tmp/exit.lua"
    [ $? -eq 3 ] || fail "os.exit(3) must exit with 3"
    grep -q "unload ProbeA" "$tmp/log" || fail "os.exit does not unload the Xtras"
    printf 'os.exit(false)\n' >"$tmp/exit.lua"
    "$host" --xtras "$probes" "$tmp/exit.lua"
    [ $? -eq 1 ] || fail "os.exit(false) must exit with 1"
    # Script arguments.
    printf 'assert(#args == 2 and args[1] == "a b" and args[2] == "--c", #args)\n' >"$tmp/args.lua"
    "$host" --xtras "$probes" "$tmp/args.lua" "a b" --c || fail "arguments not passed"
    exit 0 ;;
  *) fail "unknown case $case" ;;
esac
