#!/usr/bin/env bash
# Starts or stops a private Firebird server for the tests, on loopback only: its own
# configuration, security database, lock folder and port, all inside DIR. The system's
# Firebird service and its files are neither used nor changed.
#   firebird-test-server.sh start DIR   (port from QUILLON_TEST_FIREBIRD_PORT, 33050 when unset)
#   firebird-test-server.sh stop DIR
# The server's administrator is SYSDBA with the password "quillon".
set -euo pipefail
cmd=$1; dir=$2
port=${QUILLON_TEST_FIREBIRD_PORT:-33050}
password=quillon
root=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$root" ] || root=$(dirname "$(readlink -f "$(command -v isql-fb)")")/../lib/firebird/3.0
conf="$dir/conf"

# Every Firebird program below reads this folder's configuration, never the system's.
export FIREBIRD="$conf" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp"

# Whether the server lets SYSDBA in to a database of its data folder.
answers() {
  echo "SELECT 'ANSWERS' FROM RDB\$DATABASE;" |
    isql-fb -q -user SYSDBA -password "$password" "127.0.0.1/$port:$dir/data/probe.fdb" 2>/dev/null |
    grep -q ANSWERS
}

case "$cmd" in
start)
  mkdir -p "$conf" "$dir/data" "$dir/lock" "$dir/tmp"
  if [ ! -f "$conf/security3.fdb" ]; then
    cat >"$conf/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $conf/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
DatabaseAccess = Full
TempDirectories = $dir/tmp
IpcName = quillon_test_$port
CONF
    # Everything else of the installation (messages, plugins, character sets) is found
    # beside the configuration, as in the installation's own folder.
    # The character-set module is copied: linked, it looks for its configuration beside
    # its real file and offers no character set.
    for entry in "$root"/*; do
      case "$(basename "$entry")" in
      firebird.conf | databases.conf) ;;
      intl) mkdir "$conf/intl" && cp -L "$entry"/* "$conf/intl/" ;;
      *) ln -s "$entry" "$conf/$(basename "$entry")" ;;
      esac
    done
    echo "security.db = $conf/security3.fdb" >"$conf/databases.conf"
    {
      echo "CREATE DATABASE '$conf/security3.fdb' USER 'SYSDBA';"
      cat /usr/share/firebird/3.0/security.sql
      echo "COMMIT;"
      echo "CREATE USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;"
      echo "COMMIT;"
    } >"$dir/security.sql"
    isql-fb -q -b -user SYSDBA -i "$dir/security.sql" >"$dir/security.log" 2>&1
    echo "CREATE DATABASE '$dir/data/probe.fdb' USER 'SYSDBA';" |
      isql-fb -q -b >>"$dir/security.log" 2>&1
  fi
  # Its own session, so that a signal meant for the tests' process group never reaches it.
  setsid /usr/sbin/firebird </dev/null >"$dir/server.log" 2>&1 &
  echo $! >"$dir/firebird.pid"
  for _ in $(seq 1 100); do
    answers && exit 0
    sleep 0.1
  done
  echo "firebird-test-server.sh: the server on port $port did not answer" >&2
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/firebird.pid" ]; then
    pid=$(cat "$dir/firebird.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/firebird.pid"
  fi
  ;;
esac
