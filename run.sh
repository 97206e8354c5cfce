#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
#   ./run.sh              the game client
#   ./run.sh --server ... the dedicated server (arguments go to brikwerk-server)
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh dev
if [ "${1:-}" = "--server" ]; then
    shift
    exec build/brikwerk-server "$@"
fi
if [ ! -x build/brikwerk ]; then
    echo "The game client is not built yet; only the dedicated server exists so far:"
    echo "  ./run.sh --server"
    exit 1
fi
exec build/brikwerk "$@"
