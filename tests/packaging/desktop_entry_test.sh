#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without an error, a warning or a hint.
#   desktop_entry_test.sh ENTRY.desktop
set -uo pipefail
entry=$1
if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n $report ]]; then
  echo "FAIL: desktop-file-validate $entry:" >&2
  echo "$report" >&2
  exit 1
fi
echo "$(basename "$entry"): desktop-file-validate has nothing to say"
