#!/usr/bin/env bash
# unit-security-test.sh UNIT: the service unit as `systemd-analyze security` rates it,
# offline (it reads the file; no service manager needs to run, as in CI): an overall
# exposure of 2.5 or lower ("OK"). And the hardening keeps what the program needs: the
# lease capability, its state folder, the network, the engine's lock folder in the home.
set -euo pipefail
unit=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null ||
  fail "systemd-analyze is missing (scripts/install-deps.sh --test installs the package systemd)"

# --threshold is the exposure times ten: over 25 ends with status 1.
set +e
report=$(systemd-analyze security --offline=true --threshold=25 --no-pager "$unit" 2>&1)
status=$?
set -e
overall=$(grep 'Overall exposure level' <<<"$report") || fail "no rating: $report"
echo "$overall"
[ $status -eq 0 ] || { grep '✗' <<<"$report" >&2; fail "the unit's exposure is over 2.5 OK"; }

# Every value of a setting, one a line (settings may be given more than once).
values() { sed -n "s/^$1=//p" "$unit"; }
grep -qx 'CAP_LEASE' <<<"$(values AmbientCapabilities)" || fail "AmbientCapabilities lacks CAP_LEASE"
grep -qx 'CAP_LEASE' <<<"$(values CapabilityBoundingSet)" || fail "CapabilityBoundingSet lacks CAP_LEASE"
# Leases on other owners' files need their owners mapped: no user namespace of its own.
! grep -qx 'yes\|true' <<<"$(values PrivateUsers)" || fail "PrivateUsers= takes CAP_LEASE away"
grep -qx quillon <<<"$(values StateDirectory)" || fail "no StateDirectory=quillon"
home=$(values Environment | sed -n 's/^QUILLON_HOME=//p')
[ "$home" = /var/lib/quillon ] || fail "QUILLON_HOME is \"$home\", not the state folder"
# Database servers on loopback, elsewhere, or behind a local socket.
families=$(values RestrictAddressFamilies)
for family in AF_UNIX AF_INET AF_INET6; do
  grep -qw "$family" <<<"$families" || fail "RestrictAddressFamilies lacks $family"
done
[ -z "$(values PrivateNetwork)$(values IPAddressDeny)" ] || fail "the network is cut off"
# The lock folder the launcher gives every process of the service's user: the home's own.
lock=$(values Environment | sed -n 's/^FIREBIRD_LOCK=//p')
[ "$lock" = "$home/.firebird" ] || fail "FIREBIRD_LOCK is \"$lock\", not \"$home/.firebird\""
umask=$(values UMask)
[ -n "$umask" ] && (( (8#$umask & 8#007) == 8#007 )) || fail "UMask \"$umask\" lets others read"
echo "unit ok"
