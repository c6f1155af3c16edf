#!/usr/bin/env bash
# service-home-test.sh BUILD SOURCE: the installed program as the package's service user
# meets it. In a private mount namespace (root only: skipped with status 77 otherwise) the
# test gets a user of its own whose home is /var/lib/quillon (a tmpfs there, the user in
# bind-mounted copies of /etc/passwd and /etc/group; nothing outside the namespace
# changes), installs the build's program component, and as that user, without
# QUILLON_HOME:
#   - makes the home as the package does, with the demo channel disabled;
#   - runs the unit's ExecStart with the unit's Environment=, WorkingDirectory= and UMask=;
#   - finds that service with `quillon --status` and sees the demo disabled;
#   - enables the demo with isql-fb beside the running service as quillon(1) says, with the
#     unit's lock folder, reloads with SIGHUP, and sees the sample files loaded;
#   - stops it with `quillon --send Exit` (status 0).
# Any other user keeps a home of its own.
set -euo pipefail
build=$(readlink -f "$1") source=$(readlink -f "$2")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${QUILLON_SERVICE_HOME_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root: a user of its own and /var/lib/quillon in a private mount namespace"
  unshare --mount true 2>/dev/null || skip "no mount namespaces here"
  exec env QUILLON_SERVICE_HOME_NAMESPACE=1 unshare --mount --propagation private "$0" "$@"
fi

unit=$source/packaging/quillon.service
service_home=/var/lib/quillon
work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"
cmake --install "$build" --component program --prefix "$work/usr" >/dev/null
quillon=$work/usr/bin/quillon

# A user and group id that nobody has, and the user in this namespace's password files.
id=61000
while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do id=$((id + 1)); done
user=qsvc$id
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
echo "$user:x:$id:$id:Quillon service test:$service_home:/usr/sbin/nologin" >>"$work/passwd"
echo "$user:x:$id:" >>"$work/group"
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group
mount -t tmpfs -o mode=0755 quillon-service-home /var/lib
install -d -o "$id" -g "$id" -m 0750 "$service_home"

# As the service's user: its ids alone and the environment a service or runuser gives it.
as_service() {
  setpriv --reuid="$id" --regid="$id" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$service_home" USER="$user" LOGNAME="$user" "$@"
}
values() { sed -n "s/^$1=//p" "$unit"; }

out=$(as_service "$quillon" --init-home --demo --disabled 2>&1) || fail "--init-home: $out"
[ -f "$service_home/QUILLON.GDB" ] || fail "--init-home did not make $service_home/QUILLON.GDB: $out"
grep -q '(disabled)' <<<"$out" || fail "--init-home --disabled: $out"

# The unit's command, with the installed program in place of /usr.
read -r -a exec_start <<<"$(values ExecStart)"
exec_start[0]=$work${exec_start[0]}
mapfile -t unit_env < <(values Environment)
(cd "$(values WorkingDirectory)" && umask "$(values UMask)" &&
  exec setpriv --reuid="$id" --regid="$id" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$service_home" USER="$user" LOGNAME="$user" "${unit_env[@]}" \
    "${exec_start[@]}") >"$work/service.out" 2>&1 &
service_pid=$!

# --status, as the service's user without QUILLON_HOME, once the service answers.
status=""
for _ in $(seq 1 150); do
  status=$(as_service "$quillon" --status 2>&1) && break
  kill -0 "$service_pid" 2>/dev/null || fail "the service ended: $(cat "$work/service.out")"
  status=""
  sleep 0.2
done
[ -n "$status" ] || fail "--status never reached the service: $(as_service "$quillon" --status 2>&1)"
grep -q 'Demo.*disabled' <<<"$status" || fail "the demo channel is not disabled: $status"
sleep 3  # enabled channels start two seconds after the start: the samples must stay
[ "$(ls "$service_home/demo/in" | wc -l)" -eq 3 ] || fail "the disabled demo loaded files"

# Enabling the demo as the manual page says: isql-fb beside the service, then a reload.
lock=$(values Environment | sed -n 's/^FIREBIRD_LOCK=//p')
as_service FIREBIRD="$work/usr/lib/quillon/firebird" FIREBIRD_LOCK="$lock" ISC_USER=SYSDBA ISC_PASSWORD=x \
  isql-fb -q "$service_home/QUILLON.GDB" >"$work/isql.out" 2>&1 <<<"UPDATE CHANNEL_SETTING SET DISABLED = 0 WHERE DESCRIPTION = 'Demo'; COMMIT;" ||
  fail "isql-fb: $(cat "$work/isql.out")"
kill -HUP "$service_pid"
for _ in $(seq 1 150); do
  [ "$(ls "$service_home/demo/done" | wc -l)" -eq 3 ] && break
  sleep 0.2
done
[ "$(ls "$service_home/demo/done" | wc -l)" -eq 3 ] ||
  fail "the enabled demo loaded nothing: $(cat "$work/service.out")"
status=$(as_service "$quillon" --status 2>&1) || fail "--status: $status"
! grep -q 'disabled' <<<"$status" || fail "the demo is still disabled: $status"
[ -d "$service_home/.firebird" ] || fail "no lock folder $service_home/.firebird"

as_service "$quillon" --send Exit >/dev/null || fail "--send Exit did not reach the service"
set +e
wait "$service_pid"
ended=$?
set -e
service_pid=""
[ $ended -eq 0 ] || fail "the service ended with status $ended: $(cat "$work/service.out")"

# QUILLON_HOME still names another home, and any other user keeps a home of its own.
out=$(as_service QUILLON_HOME="$service_home/other" "$quillon" --init-home 2>&1) || fail "$out"
[ -f "$service_home/other/QUILLON.GDB" ] || fail "QUILLON_HOME was not followed: $out"
out=$(env -i PATH=/usr/bin:/bin HOME="$work/root" XDG_DATA_HOME="$work/data" "$quillon" --init-home 2>&1) ||
  fail "$out"
[ -f "$work/data/quillon/QUILLON.GDB" ] || fail "root did not get a home of its own: $out"
echo "service home ok"
