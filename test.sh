#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# under Xvfb with Mesa's software OpenGL, and the non-GUI tests once more in
# the sanitizer build (which builds no GUI tests); then runs each fuzz target
# (the shared core's and the game client's readers) briefly. Nearly all the
# time of a clean run is the two builds; the suites take a minute each with
# one test per processor.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh dev asan fuzz

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
trap 'rm -rf "$runtime"' EXIT
jobs=$(nproc)

echo "== test suite (debug build, under Xvfb)"
xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' \
    ctest --preset dev -j "$jobs"

# The preset sets the sanitizers' options: leaks fail a test, a quarantine of
# freed memory small enough that the painting tests' pictures stay in memory
# on a busy machine (the default 256 MB took one of them to 0.9 GB).
echo "== test suite (address and undefined-behaviour sanitizers)"
ctest --preset asan -j "$jobs"

echo "== fuzz targets (15 s each; any crash, leak or sanitizer report fails)"
FUZZ_NO_BUILD=1 tools/fuzz.sh all 15
