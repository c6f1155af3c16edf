#!/usr/bin/env bash
# firebird-shared-root.sh FIREBIRD_ROOT DEST : makes DEST a Firebird root for the
# in-process engine that is the installed one (every entry linked) but for firebird.conf,
# which selects the shared server mode: several processes, the service and isql-fb say,
# may then have one database file open at the same time.
set -euo pipefail
root=$1 dest=$2
mkdir -p "$dest"
for entry in "$root"/*; do
  name=$(basename "$entry")
  [ "$name" = firebird.conf ] && continue
  ln -sfn "$entry" "$dest/$name"
done
printf '# The in-process engine in shared mode (see the README).\nServerMode = SuperClassic\n' > "$dest/firebird.conf.new"
mv "$dest/firebird.conf.new" "$dest/firebird.conf"
