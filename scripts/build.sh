#!/usr/bin/env bash
# Configures and builds the program folder in build/ (or $QUILLON_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUILLON_BUILD:-build}
# A compiler cache makes a rebuild of an unchanged tree (a fresh clone, a second work tree)
# take seconds; paths are taken relative to the tree so that clones share the cache.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Release} "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${QUILLON_JOBS:-2}"
