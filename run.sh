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
if [ "${1:-}" != "--server" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
    ! names_display "$@"; then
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
