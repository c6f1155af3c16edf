#!/usr/bin/env bash
# Writes the options' documents that the option table (app/options/OptionRows.h) makes,
# with `quillon --print-options`: the CONFIGURATION section of packaging/quillon.1.in,
# between its two marker lines, and docs/options.md. Run it after changing the table:
#   scripts/option-docs.sh [--check] [QUILLON [SOURCE_DIR]]
# With --check nothing is written; the status is 1 when either text is not current (the
# test option_docs_test runs it so). QUILLON defaults to the build's program.
set -euo pipefail
check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
source_dir=${2:-$(cd "$(dirname "$0")/.." && pwd)}
quillon=${1:-$source_dir/build/quillon}
man=$source_dir/packaging/quillon.1.in
markdown=$source_dir/docs/options.md
begin='.\" Options of Quillon.ini: begin (made by scripts/option-docs.sh)'
end='.\" Options of Quillon.ini: end'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$quillon" --print-options man >"$work/section"
"$quillon" --print-options markdown >"$work/options.md"

# The manual page with the generated section between the markers.
# (Through the environment: awk -v would take the marker's backslash as an escape.)
BEGIN_MARK=$begin END_MARK=$end SECTION=$work/section awk '
  BEGIN { begin = ENVIRON["BEGIN_MARK"]; end = ENVIRON["END_MARK"]; section = ENVIRON["SECTION"] }
  $0 == begin { print; while ((getline line < section) > 0) print line; skipping = 1; found++; next }
  $0 == end { skipping = 0; found++ }
  !skipping { print }
  END { if (found != 2) { print "the markers of the options section are missing" > "/dev/stderr"; exit 1 } }
' "$man" >"$work/quillon.1.in"

status=0
for pair in "$work/quillon.1.in:$man" "$work/options.md:$markdown"; do
  made=${pair%%:*}
  committed=${pair#*:}
  if cmp -s "$made" "$committed"; then continue; fi
  if ((check)); then
    echo "${committed#"$source_dir"/} is not as the option table makes it; run scripts/option-docs.sh:" >&2
    diff -u "$committed" "$made" >&2 || true
    status=1
  else
    cp "$made" "$committed"
    echo "wrote ${committed#"$source_dir"/}"
  fi
done
exit $status
