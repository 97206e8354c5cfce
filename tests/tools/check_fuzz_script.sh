#!/usr/bin/env bash
# tools/fuzz.sh on a tree of its own with stand-in fuzz targets: a run passes
# only when every target's run got through to its end, and any other way out
# of a run (a crash, a corpus that cannot be copied) fails the whole.
#   check_fuzz_script.sh PATH/TO/tools/fuzz.sh
set -uo pipefail
script=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-script-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

targets=(fuzz_frame_stream fuzz_frame_datagram fuzz_content
         fuzz_dispatch_server fuzz_dispatch_client fuzz_master
         fuzz_client fuzz_server_list fuzz_highscore)

mkdir -p "$scratch/tree/tools" "$scratch/build/fuzz"
cp "$script" "$scratch/tree/tools/fuzz.sh"
# A stand-in for a libFuzzer target: prints what a short run prints, and
# crashes when its name is in CRASHING.
for t in "${targets[@]}"; do
    mkdir -p "$scratch/tree/fuzz/corpus/$t"
    echo seed >"$scratch/tree/fuzz/corpus/$t/seed"
    cat >"$scratch/build/fuzz/$t" <<TARGET
#!/usr/bin/env bash
if [[ " \${CRASHING:-} " == *" $t "* ]]; then
    echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"
    exit 1
fi
echo "#2 INITED cov: 10 ft: 12 corp: 1/4b exec/s: 0 rss: 30Mb"
echo "Done 5 runs in 1 second(s)"
echo "stat::number_of_executed_units: 5"
TARGET
    chmod +x "$scratch/build/fuzz/$t"
done

failures=0
# expect NAME STATUS SUMMARY [VAR=VALUE...] -- ARGS: runs the script, checks
# its exit status and its closing count.
expect() {
    local name=$1 status=$2 summary=$3
    shift 3
    local env=()
    while [ "$1" != -- ]; do
        env+=("$1")
        shift
    done
    shift
    local output actual
    output=$(env FUZZ_NO_BUILD=1 FUZZ_BUILD_DIR="$scratch/build" FUZZ_JOBS=2 \
        TMPDIR="$scratch" "${env[@]}" bash "$scratch/tree/tools/fuzz.sh" "$@" 2>&1)
    actual=$?
    if [ "$actual" -ne "$status" ] || ! grep -qx "fuzz targets: $summary" <<<"$output"; then
        echo "FAIL $name: exit status $actual (expected $status), expected the count" \
            "\"$summary\"; output:"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

expect "every target runs to its end" 0 "9 passed, 0 failed" -- all 1
expect "one target" 0 "1 passed, 0 failed" -- fuzz_content 1
expect "a target that crashes" 1 "8 passed, 1 failed" CRASHING=fuzz_master -- all 1

# A corpus that cannot be copied ends that run early: a failure too.
mv "$scratch/tree/fuzz/corpus/fuzz_content/seed" "$scratch/seed"
expect "a corpus copy that fails" 1 "8 passed, 1 failed" -- all 1
expect "a corpus copy that fails, one target" 1 "0 passed, 1 failed" -- fuzz_content 1
mv "$scratch/seed" "$scratch/tree/fuzz/corpus/fuzz_content/seed"

# The marker of a failed run in a reused work folder is not a result of
# the next one.
work=$scratch/work
expect "a failure kept in the work folder" 1 "8 passed, 1 failed" CRASHING=fuzz_client \
    FUZZ_WORK="$work" -- all 1
expect "the next run in that folder" 0 "9 passed, 0 failed" FUZZ_WORK="$work" -- all 1

if [ $failures -ne 0 ]; then
    echo "$failures of the checks of tools/fuzz.sh failed"
    exit 1
fi
echo "tools/fuzz.sh: all checks held"
