#!/usr/bin/env bash
# kx4-screenshots in English renders the same scenes as in Japanese (one picture each,
# the same file names), and the dialogs whose texts are the window's look different in
# English; an unknown language is refused.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

if ! "$tool" "$work/ja" >"$work/ja.out" 2>"$work/ja.err"; then
  echo "the Japanese run failed:" >&2
  cat "$work/ja.err" >&2
  exit 1
fi
if ! "$tool" --lang en "$work/en" >"$work/en.out" 2>"$work/en.err"; then
  echo "the English run failed:" >&2
  cat "$work/en.err" >&2
  exit 1
fi

(cd "$work/ja" && ls) >"$work/ja.list"
(cd "$work/en" && ls) >"$work/en.list"
scenes=$(wc -l <"$work/ja.list")
if [[ $scenes -lt 20 ]]; then
  echo "only $scenes Japanese pictures" >&2
  exit 1
fi
if ! diff "$work/ja.list" "$work/en.list"; then
  echo "the English run's pictures differ from the Japanese run's (above: < Japanese, > English)" >&2
  exit 1
fi
# Every picture the run wrote is named on its output, one line each.
if [[ $(wc -l <"$work/en.out") -ne $scenes ]]; then
  echo "the English run named $(wc -l <"$work/en.out") pictures, wrote $scenes" >&2
  exit 1
fi

failed=0
for scene in TSiteDlg-idle TSiteDlg-done TSetIPAddr1Dlg TSetIPAddr1Dlg-rewrite TDeviceServerListDlg \
  TConfirm1Dlg-writing TVADivaAppForm-ng; do
  if cmp -s "$work/ja/$scene.png" "$work/en/$scene.png"; then
    echo "$scene.png is the same in English as in Japanese" >&2
    failed=1
  fi
done

if "$tool" --lang fr "$work/fr" >/dev/null 2>&1; then
  echo "--lang fr was accepted" >&2
  failed=1
fi
exit $failed
