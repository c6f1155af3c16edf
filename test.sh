#!/usr/bin/env bash
# Installs what is missing, builds build/, starts a private MariaDB server and a private
# Firebird server on loopback, runs every test with ctest and stops the servers. Exits
# with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
scripts/build.sh

dbdir=$(mktemp -d /tmp/quillon-mariadb.XXXXXX)
fbdir=$(mktemp -d /tmp/quillon-firebird.XXXXXX)
cleanup() {
  scripts/mariadb-test-server.sh stop "$dbdir" || true
  scripts/firebird-test-server.sh stop "$fbdir" || true
  rm -rf "$dbdir" "$fbdir"
}
trap cleanup EXIT
scripts/mariadb-test-server.sh start "$dbdir"
export QUILLON_TEST_MYSQL="127.0.0.1/${QUILLON_TEST_MYSQL_PORT:-33306}:quillon_test"
export QUILLON_TEST_MYSQL_USER=quillon QUILLON_TEST_MYSQL_PASSWORD=quillon
export QUILLON_TEST_MYSQL_DIR="$dbdir"
scripts/firebird-test-server.sh start "$fbdir"
# The server's name as a channel's DBServerName takes it; databases are files on this
# machine, named by their absolute path.
export QUILLON_TEST_FIREBIRD="127.0.0.1/${QUILLON_TEST_FIREBIRD_PORT:-33050}"
export QUILLON_TEST_FIREBIRD_USER=SYSDBA QUILLON_TEST_FIREBIRD_PASSWORD=quillon
export QUILLON_TEST_FIREBIRD_DIR="$fbdir"

set +e
# Each test runs once: a test that fails now and then has a race to mend, not a retry.
(cd build && ctest --output-on-failure -j2 --timeout 300 "$@")
status=$?
set -e
exit $status
