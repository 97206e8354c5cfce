#!/usr/bin/env bash
# Runs the libFuzzer targets (fuzz/: the shared core's and the game client's
# readers of what others send) for a while, each starting from its committed
# corpus (fuzz/corpus/TARGET) and replaying the reproducers of past findings
# (fuzz/regressions/TARGET). Fails on any crash, leak, timeout or sanitizer
# report.
#   tools/fuzz.sh TARGET SECONDS      one target
#   tools/fuzz.sh all SECONDS         every target, up to FUZZ_JOBS at once
#                                     (default: the number of processors)
# Builds the fuzz preset first (clang 14). Runs work on copies of the corpus
# in a temporary folder, so nothing is written into the repository; the
# folder is kept when a run fails, with the input that failed in it.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_NO_BUILD=1 to use the
# targets as built, FUZZ_WORK (default: a new temporary folder),
# FUZZ_RUNS (stop a target after that many executions), FUZZ_ARGS (more
# libFuzzer options).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
    echo "usage: $0 TARGET|all SECONDS" >&2
    exit 2
}
[ $# -eq 2 ] || usage
which=$1
seconds=$2
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    usage
fi

targets=(fuzz_frame_stream fuzz_frame_datagram fuzz_content
         fuzz_dispatch_server fuzz_dispatch_client fuzz_master
         fuzz_client fuzz_server_list fuzz_highscore)
if [ "$which" != all ]; then
    found=0
    for t in "${targets[@]}"; do [ "$t" = "$which" ] && found=1; done
    [ $found -eq 1 ] || { echo "unknown target: $which (one of: ${targets[*]} all)" >&2; exit 2; }
    targets=("$which")
fi

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
    CCACHE_BASEDIR="$(cd .. && pwd)"
    export CCACHE_BASEDIR CCACHE_NOHASHDIR=1
    if [ "$build" = "$root/build-fuzz" ]; then
        [ -f "$build/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null
        cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null
    else
        cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
    fi
fi

work=${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/brikwerk-fuzz.XXXXXX")}
mkdir -p "$work"

# Leaks and UB end a run like a crash does. A smaller quarantine keeps
# several parallel runs within memory; it still spans many inputs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Fails closed: its job's folder holds the marker "failed" from before the
# job starts (see below), and only a run that got through to its end clears
# it, so that any other way out of it (a `set -e` exit, a kill) counts as a
# failure.
run_one() {
    local target=$1
    local dir=$work/$target
    mkdir -p "$dir/corpus" "$dir/artifacts"
    cp "$root/fuzz/corpus/$target/"* "$dir/corpus/"
    if [ -d "$root/fuzz/regressions/$target" ]; then
        cp "$root/fuzz/regressions/$target/"* "$dir/corpus/" 2>/dev/null || true
    fi
    local runs=()
    [ -z "${FUZZ_RUNS:-}" ] || runs=(-runs="$FUZZ_RUNS")
    local status=0
    # shellcheck disable=SC2086
    "$build/fuzz/$target" -max_total_time="$seconds" "${runs[@]}" -timeout=10 \
        -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        ${FUZZ_ARGS:-} "$dir/corpus" >"$dir/log" 2>&1 || status=$?
    local executions time coverage features
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$dir/log")
    # A crash on a corpus or reproducer input comes before any coverage
    # figure: a grep that finds none must not end this job as if it passed.
    coverage=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2 || true)
    features=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -1 | cut -d' ' -f2 || true)
    if [ $status -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|fuzz check failed' "$dir/log"; then
        echo "FAIL $target after ${executions:-?} executions (log: $dir/log)"
        grep -E 'ERROR:|runtime error:|fuzz check failed|forbidden signal|Qt fatal|SUMMARY|Test unit written' "$dir/log" | head -20 | sed 's/^/    /'
        return 1
    fi
    rm -f "$dir/failed"
    echo "ok   $target: ${executions:-?} executions in ${time:-$seconds} s, coverage ${coverage:-?}, features ${features:-?}"
}

jobs=${FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    rm -rf "${work:?}/$target"
    mkdir -p "$work/$target"
    touch "$work/$target/failed"
    run_one "$target" &
done
wait || true

failed=0
for target in "${targets[@]}"; do
    [ ! -e "$work/$target/failed" ] || failed=$((failed + 1))
done
echo "fuzz targets: $((${#targets[@]} - failed)) passed, $failed failed"
if [ $failed -ne 0 ]; then
    echo "fuzzing found problems; inputs and logs are in $work" >&2
    exit 1
fi
[ -n "${FUZZ_WORK:-}" ] || rm -rf "$work"
