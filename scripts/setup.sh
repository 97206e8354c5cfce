#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the Debian packages that are
# missing (once), then configures and builds the given CMake presets.
#   scripts/setup.sh [preset ...]      (default: dev)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    cmake g++
    qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev qt6-tools-dev qt6-l10n-tools
    libxrandr-dev libxtst-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
    xvfb xauth x11-xserver-utils fonts-dejavu-core openbox
    libbenchmark-dev clang-14 libclang-rt-14-dev
)
# Only faster builds (compiler cache, linker): installed along when root,
# done without otherwise.
OPTIONAL=(ccache lld)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ "$(id -u)" -eq 0 ] || [ ${#missing[@]} -gt 0 ]; then
    for p in "${OPTIONAL[@]}"; do
        installed "$p" || missing+=("$p")
    done
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root (or install these packages yourself)." >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Cache compiler output across clones of this checkout, once the cache holds
# something: filling an empty one (a fresh machine, CI) makes a clean build
# about a third slower. BRIKWERK_CCACHE=1 uses it anyway (to fill it),
# BRIKWERK_CCACHE=0 never.
export CCACHE_BASEDIR="$(cd .. && pwd)"
export CCACHE_NOHASHDIR=1
use_ccache=OFF
case "${BRIKWERK_CCACHE:-}" in
    1) use_ccache=ON ;;
    0) ;;
    *)
        cached=$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')
        if [ "${cached:-0}" -gt 0 ] 2>/dev/null; then use_ccache=ON; fi
        ;;
esac

jobs=$(nproc)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(dev)
for preset in "${presets[@]}"; do
    cmake --preset "$preset" -DBRIKWERK_USE_CCACHE=$use_ccache >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done
