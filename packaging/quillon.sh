#!/bin/sh
# quillon: starts the installed program (lib/quillon/quillon beside this folder's parent).
# Its home (settings database, Quillon.ini, logs, rules) is QUILLON_HOME; when that is not
# set, ${XDG_DATA_HOME:-~/.local/share}/quillon. "quillon --init-home" makes a new one.
#
# In that per-user home the in-process Firebird engine keeps its locks in the home's
# .firebird folder (FIREBIRD_LOCK) instead of /tmp/firebird, which only the group firebird
# may use: the home's database files are the user's alone (mode 0600), so every process
# that opens them comes through here and uses the same lock folder.
if [ -z "${QUILLON_HOME:-}" ]; then
  if [ -n "${XDG_DATA_HOME:-}" ]; then
    QUILLON_HOME="$XDG_DATA_HOME/quillon"
  elif [ -n "${HOME:-}" ]; then
    QUILLON_HOME="$HOME/.local/share/quillon"
  fi
  if [ -n "${QUILLON_HOME:-}" ]; then
    export QUILLON_HOME
    : "${FIREBIRD_LOCK:=$QUILLON_HOME/.firebird}"
    export FIREBIRD_LOCK
  fi
fi
exec "$(dirname "$(readlink -f "$0")")/../lib/quillon/quillon" "$@"
