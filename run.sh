#!/usr/bin/env bash
# Installs what is missing, builds build/ and starts Quillon from it: the window when a
# display is there (DISPLAY or WAYLAND_DISPLAY set), the headless service otherwise
# (monitor lines on standard output; Ctrl+C ends it). Force either with --window or
# --headless as the first argument; further arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
mode=
case "${1:-}" in
  --window) mode=window; shift ;;
  --headless) mode=headless; shift ;;
esac
if [ -z "$mode" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then mode=window; else mode=headless; fi
fi
scripts/install-deps.sh
scripts/build.sh
# The build folder is the home (unless QUILLON_HOME names another): its settings database,
# with the demo channel, is made once and then kept.
build/quillon --init-home --demo
if [ "$mode" = window ]; then
  exec build/quillon "$@"
fi
exec build/quillon --headless "$@"
