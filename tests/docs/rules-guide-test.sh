#!/usr/bin/env bash
# rules-guide-test.sh GUIDE QUILLON: runs every example rule of the operator guide through
# `quillon --dry-run` over its sample and compares what it prints with the rows the guide
# shows, so that the guide cannot drift from the program.
#
# In the guide, an HTML comment names the fenced block that follows it:
#   <!-- rule NAME.EXT -->   a rule (EXT selects the syntax: arp, arc, arb)
#   <!-- sample NAME -->     the input of every rule NAME.*
#   <!-- rows NAME -->       what the dry run prints for it (also for a rule that fails:
#                            the last line is then its {"error":...} line)
set -euo pipefail
guide=$1 quillon=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes each named block to $work/NAME.EXT, $work/NAME.in or $work/NAME.out.
awk -v dir="$work" '
  /^<!-- (rule|sample|rows) [^ ]+ -->$/ { kind = $2; name = $3; next }
  /^```/ {
    if (inside) { inside = 0; close(file); next }
    if (kind != "") {
      inside = 1
      file = dir "/" name (kind == "sample" ? ".in" : kind == "rows" ? ".out" : "")
      printf "" > file
      kind = ""
      next
    }
  }
  inside { print > file }
' "$guide"

rules=$(cd "$work" && ls *.arp *.arc *.arb 2>/dev/null || true)
[ -n "$rules" ] || { echo "FAIL: no example rule found in $guide" >&2; exit 1; }
failed=0 count=0
for rule in $rules; do
  name=${rule%.*}
  count=$((count + 1))
  [ -f "$work/$name.in" ] && [ -f "$work/$name.out" ] ||
    { echo "FAIL: $rule has no sample or rows block" >&2; failed=1; continue; }
  set +e
  "$quillon" --dry-run "$work/$rule" "$work/$name.in" > "$work/$rule.got" 2> "$work/$rule.err"
  status=$?
  set -e
  expected_status=0
  tail -n 1 "$work/$name.out" | grep -q '^{"error":' && expected_status=1
  if ! diff -u "$work/$name.out" "$work/$rule.got" > "$work/$rule.diff" || [ "$status" != "$expected_status" ]; then
    echo "FAIL: $rule (exit status $status, expected $expected_status)" >&2
    cat "$work/$rule.diff" "$work/$rule.err" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "all $count example rules print the rows the guide shows"
exit "$failed"
