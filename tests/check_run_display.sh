#!/usr/bin/env bash
# run.sh's display check, on a copy of run.sh beside a set-up script that
# does nothing and programs that only say they started: run.sh says there
# is no display only where the game would say so itself, and leaves every
# other case to the game. Nothing is installed or built.
#   check_run_display.sh <path of run.sh>
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/build-release"
cp "$1" "$work/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/setup.sh"
printf '#!/bin/sh\necho game started\n' >"$work/build-release/brikwerk"
printf '#!/bin/sh\necho server started\n' >"$work/build-release/brikwerk-server"
chmod +x "$work/scripts/setup.sh" "$work/build-release/brikwerk" "$work/build-release/brikwerk-server"

passed=0
failed=0
# check NAME EXPECTED [VARIABLE=VALUE ...] -- [ARGUMENT ...]
#   EXPECTED: game or server (run.sh went on to start it), refused (run.sh
#   said there is no display and exited with 1).
check() {
    local name=$1 expected=$2
    shift 2
    local variables=()
    while [ "$1" != "--" ]; do
        variables+=("$1")
        shift
    done
    shift
    local output status
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${variables[@]}" \
        bash "$work/run.sh" "$@" 2>&1)
    status=$?
    local ok=false
    case $expected in
    game | server) [ $status -eq 0 ] && [ "$output" = "$expected started" ] && ok=true ;;
    refused) [ $status -eq 1 ] && [[ $output == "No display"* ]] && [[ $output != *started* ]] && ok=true ;;
    esac
    if $ok; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name: expected $expected, got status $status and: $output"
    fi
}

# Qt's X plug-in with no display named: the game says so too.
check "nothing named" refused --
check "QT_QPA_PLATFORM empty" refused QT_QPA_PLATFORM= --
check "QT_QPA_PLATFORM=xcb" refused QT_QPA_PLATFORM=xcb --
check "QT_QPA_PLATFORM=XCB:nograb" refused QT_QPA_PLATFORM=XCB:nograb --
check "QT_QPA_PLATFORM=;xcb;" refused "QT_QPA_PLATFORM=;xcb;" --
check "QT_QPA_PLATFORM=xcb beside a Wayland session" refused QT_QPA_PLATFORM=xcb \
    WAYLAND_DISPLAY=wayland-0 --
# A display, another platform, or a list that falls back: the game's to decide.
check "DISPLAY" game DISPLAY=:99 --
check "a Wayland session" game WAYLAND_DISPLAY=wayland-0 --
check "QT_QPA_PLATFORM=offscreen" game QT_QPA_PLATFORM=offscreen --
check "QT_QPA_PLATFORM=xcb;offscreen" game "QT_QPA_PLATFORM=xcb;offscreen" --
check "-platform offscreen" game -- -platform offscreen
check "--platform offscreen" game -- --platform offscreen
check "-platform over QT_QPA_PLATFORM" game QT_QPA_PLATFORM=xcb -- -platform offscreen
check "--platform over QT_QPA_PLATFORM" game QT_QPA_PLATFORM=xcb -- --platform offscreen
check "-display" game -- -display :5
check "--display" game -- --display :5
check "the dedicated server" server -- --server

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
