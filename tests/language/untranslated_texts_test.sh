#!/usr/bin/env bash
# kx4-untranslated-texts against a sample source: exactly the Japanese literals outside a
# translation call are listed, with their lines, and the exit code says so.
set -u
tool=$1 here=$(dirname "$0")
fixture=$here/untranslated_texts_fixture.txt
out=$("$tool" "$fixture")
rc=$?
if [[ $rc -ne 1 ]]; then
  echo "expected exit 1 for a file with untranslated texts, got $rc" >&2
  exit 1
fi
if ! diff <(sed "s|^$fixture|FIXTURE|" <<<"$out") "$here/untranslated_texts_expected.txt"; then
  echo "the listed literals differ from the expected ones (above: < listed, > expected)" >&2
  exit 1
fi
clean=$(mktemp)
trap 'rm -f "$clean"' EXIT
printf 'QString A() { return tr("翻訳される"); }\n' >"$clean"
if ! "$tool" "$clean" >/dev/null; then
  echo "a file whose only Japanese text is translated was listed" >&2
  exit 1
fi
