#!/usr/bin/env bash
# Installs the Debian packages Quillon needs to build, run and test. Quick when they are
# all there already; never asks a question.
#   --test    also what the tests need (database servers, GoogleTest, Xvfb, systemd-analyze
#             for the unit's security score, lintian for the package ...)
#   --bench   also what the benchmarks compare with: the test servers, pymysql for the
#             user's own loading script that bench_e2e measures, and perf for profiles
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libqscintilla2-qt6-dev libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libmariadb-dev libssl-dev
  libsystemd-dev libmicrohttpd-dev
)
for flag in "$@"; do
  case "$flag" in
  --test) packages+=(libgtest-dev mariadb-server firebird3.0-server xvfb xauth lua5.4 libbenchmark-dev
    systemd lintian) ;;
  --bench) packages+=(mariadb-server firebird3.0-server python3 python3-pymysql linux-perf) ;;
  *) echo "install-deps.sh: unknown option $flag (--test, --bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# The tests start private database servers of their own; the system services that the
# server packages bring are not started while they install (a policy that refuses every
# start, unless the machine has one already) ...
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  own_policy=1
fi
trap '[ -z "$own_policy" ] || $sudo rm -f "$policy"' EXIT

$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null

# ... and a system Firebird service installed here is not started at the next boot either:
# it would take the default lock folder and port that nothing of ours needs.
for p in "${missing[@]}"; do
  [ "$p" = firebird3.0-server ] || continue
  if [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now firebird3.0.service >/dev/null 2>&1 || true
  else
    $sudo update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
    $sudo rm -f /etc/systemd/system/multi-user.target.wants/firebird3.0.service
  fi
done
