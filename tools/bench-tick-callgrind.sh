#!/usr/bin/env bash
# Instructions per main-loop tick of the scripted four-player game, counted
# by callgrind inside GameRules::tick (the rules alone) and inside
# Server::mainLoop (the whole tick with four players connected) only; the
# scripted input and the game restarts are left out.
#   tools/bench-tick-callgrind.sh BENCH_TICK [TICKS]
# BENCH_TICK is the bench_tick program of a release build.
set -euo pipefail
bench=${1:?usage: $0 path/to/bench_tick [ticks]}
ticks=${2:-5000}
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed" >&2
    exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for peers in "" "--peers"; do
    if [ -n "$peers" ]; then toggle='Server::mainLoop()'; else toggle='GameRules::tick*'; fi
    valgrind --tool=callgrind --toggle-collect="$toggle" \
        --callgrind-out-file="$out/cg.out" "$bench" --ticks "$ticks" $peers \
        >"$out/stdout" 2>"$out/stderr"
    total=$(callgrind_annotate "$out/cg.out" 2>/dev/null |
            awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
    label=${peers:+four peers}
    echo "${label:-no peers}: $((total / ticks)) instructions per tick ($total over $ticks ticks)"
done
