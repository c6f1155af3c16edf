#!/bin/sh
# quillon: starts the installed program (lib/quillon/quillon beside this folder's parent).
# Its home (settings database, Quillon.ini, logs, rules) is QUILLON_HOME; when that is not
# set, ${XDG_DATA_HOME:-~/.local/share}/quillon. "quillon --init-home" makes a new one.
if [ -z "${QUILLON_HOME:-}" ]; then
  if [ -n "${XDG_DATA_HOME:-}" ]; then
    QUILLON_HOME="$XDG_DATA_HOME/quillon"
  elif [ -n "${HOME:-}" ]; then
    QUILLON_HOME="$HOME/.local/share/quillon"
  fi
fi
[ -n "${QUILLON_HOME:-}" ] && export QUILLON_HOME
exec "$(dirname "$(readlink -f "$0")")/../lib/quillon/quillon" "$@"
