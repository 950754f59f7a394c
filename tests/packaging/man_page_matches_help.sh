#!/usr/bin/env bash
# A program's manual page must not drift from its --help: every option it prints, every
# command of its usage lines and every exit status it names must be in the rendered page.
#   man_page_matches_help.sh PROGRAM PAGE.1
set -euo pipefail
program=$1
page=$2
name=$(basename "$program")

help=$("$program" --help)

# The page as man shows it, without hyphenation so that no option is split at a line end;
# groff must render it without a warning.
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
text=$(preconv -e UTF-8 "$page" | groff -man -Tutf8 -ww -rHY=0 -rLL=120n 2>"$warnings" | col -bx)
if [[ -s $warnings ]]; then
  echo "FAIL: groff warns about $page:" >&2
  cat "$warnings" >&2
  exit 1
fi

missing=()
contains_word() {  # a whole word of option characters, not part of a longer option
  grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|$)" <<<"$text"
}

mapfile -t options < <(grep -oE -- '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" |
  sed -E 's/^[^-]//' | sort -u)
if ((${#options[@]} == 0)); then
  echo "FAIL: found no option in the --help of $name" >&2
  exit 1
fi
for option in "${options[@]}"; do
  contains_word "$option" || missing+=("option $option")
done

# Usage lines: "  PROGRAM COMMAND ..." -> the page's synopsis has "PROGRAM COMMAND".
mapfile -t commands < <(sed -nE "s/^[[:space:]]+$name ([[:alpha:]][[:alnum:]-]*).*/\\1/p" <<<"$help" | sort -u)
for command in "${commands[@]}"; do
  grep -qE -- "$name $command([^[:alnum:]-]|$)" <<<"$text" || missing+=("command $command")
done

# Exit statuses: the numbers on the "exit codes:" line and its indented continuation lines;
# each one is a tag of the page's EXIT STATUS section.
statuses=$(awk 'tolower($0) ~ /exit codes:/ {on = 1; print; next} on && /^[[:space:]]/ {print; next} {on = 0}' \
  <<<"$help" | grep -oE '\b[0-9]+\b' | sort -un || true)
section=$(awk '/^EXIT STATUS/ {on = 1; next} on && /^[^[:space:]]/ {on = 0} on' <<<"$text")
for status in $statuses; do
  grep -qE "^[[:space:]]+$status[[:space:]]*$" <<<"$section" || missing+=("exit status $status")
done

if ((${#missing[@]} > 0)); then
  printf 'FAIL: %s prints in --help, but %s does not document:\n' "$name" "$(basename "$page")" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "$name: ${#options[@]} options, ${#commands[@]} commands, $(wc -w <<<"$statuses") exit statuses documented"
