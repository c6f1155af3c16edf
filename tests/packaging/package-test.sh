#!/usr/bin/env bash
# package-test.sh BUILD: builds the .deb from BUILD's install rules into a temporary folder
# and checks what an installation needs of it: the layout, RUNPATH $ORIGIN kept, the
# dependencies from shlibdeps, the maintainer scripts, and (where the tools are installed)
# lintian without errors, the metainfo and the desktop entry valid.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/quillon_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/quillon ./usr/lib/quillon/quillon ./usr/lib/quillon/libtvDataAccess.so \
    ./usr/lib/quillon/libtvGeneral.so ./usr/lib/quillon/libtvSecurity.so \
    ./usr/lib/quillon/libtvLocaleEN.so ./usr/lib/quillon/Server.gif \
    ./usr/share/quillon/schema/settings.sql ./usr/share/quillon/schema/demo.sql \
    ./usr/share/quillon/rules/demo.arp ./usr/share/quillon/demo/in/sample1.txt \
    ./usr/share/applications/example.tavmere.Quillon.desktop \
    ./usr/share/metainfo/example.tavmere.Quillon.metainfo.xml \
    ./usr/share/icons/hicolor/16x16/apps/quillon.png ./usr/share/icons/hicolor/32x32/apps/quillon.png \
    ./usr/share/icons/hicolor/48x48/apps/quillon.png ./usr/share/icons/hicolor/128x128/apps/quillon.png \
    ./usr/share/icons/hicolor/scalable/apps/quillon.svg ./usr/share/man/man1/quillon.1.gz \
    ./usr/lib/systemd/system/quillon.service ./usr/lib/sysusers.d/quillon.conf \
    ./usr/share/doc/quillon/copyright ./usr/share/doc/quillon/rules.md; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# Nothing of the build folder's own home or of the tests.
! grep -E 'QUILLON\.GDB|DEMO\.FDB|/tests/|\.a$' <<<"$contents" || fail "build files in the package"

dpkg-deb -x "$deb" "$out/root"
readelf -d "$out/root/usr/lib/quillon/quillon" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "RUNPATH \$ORIGIN lost"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libfbclient2 libmariadb3 libqscintilla2-qt6 libssl3 firebird3.0-server-core; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
grep -qx './postinst' <<<"$control" || fail "no postinst"
grep -q 'Environment=QUILLON_HOME=/var/lib/quillon' "$out/root/usr/lib/systemd/system/quillon.service" &&
  grep -q '^StateDirectory=quillon' "$out/root/usr/lib/systemd/system/quillon.service" ||
  fail "the unit does not keep its data in /var/lib/quillon"
man=$(zcat "$out/root/usr/share/man/man1/quillon.1.gz")
grep -qF 'init\-home' <<<"$man" || fail "the man page lacks --init-home"
# The man page and the unit name one lock folder for the in-process engine.
lock=$(sed -n 's/^Environment=FIREBIRD_LOCK=//p' "$out/root/usr/lib/systemd/system/quillon.service")
[ -n "$lock" ] && grep -qF "$lock" <<<"$man" || fail "the man page does not name the unit's lock folder \"$lock\""
for topic in 'quillon \-\-status' SIGHUP /metrics /health ReadWritePaths; do
  grep -qF -- "$topic" <<<"$man" || fail "the man page lacks $topic"
done
# The package's service home gets the demo channel disabled.
grep -q -- '--init-home --demo --disabled' <(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst) ||
  fail "postinst does not make the demo channel disabled"
# The licence, machine-readable.
copyright=$out/root/usr/share/doc/quillon/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
  grep -q '^License: GPL-3+$' "$copyright" || fail "debian/copyright is not DEP-5 with GPL-3+"

if command -v lintian >/dev/null; then
  report=$(lintian --allow-root "$deb" 2>&1 || true)
  echo "lintian: ${report:-clean}"
  ! grep -q '^E:' <<<"$report" || fail "lintian errors: $report"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$out/root/usr/share/metainfo/example.tavmere.Quillon.metainfo.xml" >/dev/null ||
    fail "metainfo not valid"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$out/root/usr/share/applications/example.tavmere.Quillon.desktop" || fail "desktop entry"
fi
echo "package ok: $(basename "$deb")"
