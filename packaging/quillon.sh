#!/bin/sh
# quillon: starts the installed program (lib/quillon/quillon beside this folder's parent).
# Its home (settings database, Quillon.ini, logs, rules) is QUILLON_HOME. When that is not
# set, the launcher picks it:
#   - the service's home /var/lib/quillon for the service's user, that is for the account
#     whose home directory in the password database is /var/lib/quillon (as
#     sysusers.d/quillon.conf makes the user quillon): "quillon --status", "--send" and the
#     other tools run as that user (sudo -u quillon, runuser -u quillon) reach the service
#     and its settings;
#   - for every other user ${XDG_DATA_HOME:-~/.local/share}/quillon, a home of their own.
# "quillon --init-home" makes a new one. The program run from its own folder (not through
# this launcher) keeps using that folder, as a portable program folder does.
#
# Whether picked or given, the in-process Firebird engine keeps the home's locks in the
# home's .firebird folder (FIREBIRD_LOCK, unless that is set) instead of /tmp/firebird,
# which only the group firebird may use: the home's database files are the user's alone
# (mode 0600), and every process that opens them must use the same lock folder (the
# service's unit sets the same one).
service_home=/var/lib/quillon
if [ -z "${QUILLON_HOME:-}" ]; then
  account_home=$(getent passwd "$(id -u)" | cut -d: -f6)
  if [ "$account_home" = "$service_home" ]; then
    QUILLON_HOME=$service_home
  elif [ -n "${XDG_DATA_HOME:-}" ]; then
    QUILLON_HOME="$XDG_DATA_HOME/quillon"
  elif [ -n "${HOME:-}" ]; then
    QUILLON_HOME="$HOME/.local/share/quillon"
  fi
fi
if [ -n "${QUILLON_HOME:-}" ]; then
  export QUILLON_HOME
  : "${FIREBIRD_LOCK:=${QUILLON_HOME%/}/.firebird}"
  export FIREBIRD_LOCK
fi
exec "$(dirname "$(readlink -f "$0")")/../lib/quillon/quillon" "$@"
