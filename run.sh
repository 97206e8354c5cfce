#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
#   ./run.sh              the game client (needs a graphical session)
#   ./run.sh --server ... the dedicated server (arguments go to brikwerk-server)
set -euo pipefail
cd "$(dirname "$0")"
# A display or platform named on the command line is the game's to check.
names_display() {
    local argument
    for argument in "$@"; do
        case "$argument" in -display | --display | -platform | --platform) return 0 ;; esac
    done
    return 1
}
# Whether Qt takes its X plug-in alone, as the game reads the environment:
# QT_QPA_PLATFORM naming xcb only (a list's empty entries do not count; a
# list of more would fall back to its next entry), or naming nothing while
# no Wayland session is there to be taken. Only then does the game itself
# say that there is no display.
x11_alone() {
    local platform=${QT_QPA_PLATFORM:-}
    if [ -z "$platform" ]; then
        [ -z "${WAYLAND_DISPLAY:-}" ]
        return
    fi
    local entry entries named=()
    IFS=';' read -ra entries <<<"$platform"
    for entry in "${entries[@]}"; do
        [ -n "$entry" ] && named+=("$entry")
    done
    [ ${#named[@]} -eq 1 ] || return 1
    entry=${named[0]%%:*}
    [ "${entry,,}" = xcb ]
}
if [ "${1:-}" != "--server" ] && [ -z "${DISPLAY:-}" ] && x11_alone && ! names_display "$@"; then
    echo "No display: the game opens a window and needs a graphical session (DISPLAY is not set)." >&2
    echo "The dedicated server runs without one: ./run.sh --server" >&2
    exit 1
fi
# The optimised build, without warnings as errors (CI builds those).
scripts/setup.sh release
if [ "${1:-}" = "--server" ]; then
    shift
    exec build-release/brikwerk-server "$@"
fi
exec build-release/brikwerk "$@"
