#!/usr/bin/env bash
# The README must not drift from kx4update-cli --help: every option --help prints is in the
# README's option table, every option of that table is one --help prints, and every exit
# status --help names is a row of the README's exit-code table. Per command, the commands
# each option's table rows name, and those its entry in the manual page names first
# ("(*update*, *fleet*) ..."), are exactly the commands whose `COMMAND --help` lists it.
#   readme_matches_help.sh KX4UPDATE-CLI README.md [kx4update-cli.1.scd]
set -euo pipefail
cli=$1
readme=$2
page=${3:-}
help=$("$cli" --help)

options_in() { grep -oE -- '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]//' | sort -u; }
# The option table: the rows after the header "| option | commands |", up to the first non-row.
table=$(awk '/^\| option \| commands \|/ {on = 1; next} on && /^\|/ {print; next} on {exit}' "$readme")
exit_table=$(awk '/^\| code \| meaning \|/ {on = 1; next} on && /^\|/ {print; next} on {exit}' "$readme")
missing=()
[[ -n $table ]] || missing+=("the option table (| option | commands |)")
[[ -n $exit_table ]] || missing+=("the exit-code table (| code | meaning |)")

help_options=$(options_in <<<"$help")
# The first column of the option table names the options.
table_options=$(cut -d'|' -f2 <<<"$table" | options_in)
for option in $help_options; do
  grep -qx -- "$option" <<<"$table_options" || missing+=("option $option of --help is not in the option table")
done
for option in $table_options; do
  grep -qx -- "$option" <<<"$help_options" || missing+=("option $option of the table is not in --help")
done

statuses=$(awk 'tolower($0) ~ /exit codes:/ {on = 1; print; next} on && /^[[:space:]]/ {print; next} {on = 0}' \
  <<<"$help" | grep -oE '\b[0-9]+\b' | sort -un)
for status in $statuses; do
  grep -qE "^\| $status \|" <<<"$exit_table" || missing+=("exit status $status of --help is not in the exit-code table")
done

# Which commands take each option, as their own --help says.
all_commands=(update detect image fleet settings-restore discover read-flash)
declare -A takes=()
for c in "${all_commands[@]}"; do
  for option in $("$cli" "$c" --help | options_in); do
    [[ $option == --help || $option == -h ]] && continue
    takes[$option]+="$c "
  done
done
((${#takes[@]} > 0)) || missing+=("no option in any COMMAND --help")
commands_named() {  # the command names in the text on stdin, one a line, sorted
  local text c
  text=$(cat)
  for c in "${all_commands[@]}"; do
    if grep -qE -- "(^|[^[:alnum:]-])$c([^[:alnum:]-]|$)" <<<"$text"; then echo "$c"; fi
  done | sort
}
for option in "${!takes[@]}"; do
  want=$(tr ' ' '\n' <<<"${takes[$option]}" | sed '/^$/d' | sort)
  rows=$(awk -F'|' -v o="$option" '{ n = split($2, w, /[^[:alnum:]-]+/); for (i = 1; i <= n; i++) if (w[i] == o) { print $3; break } }' \
    <<<"$table")
  got=$(commands_named <<<"$rows")
  [[ $got == "$want" ]] ||
    missing+=("option $option: the table names [$(echo $got)], COMMAND --help lists it for [$(echo $want)]")
  if [[ -n $page ]]; then
    # The entry's first line after "*--option*": its leading "(*a*, *b*)".
    first=$(awk -v o="*$option*" 'found { print; exit } index($0, o) == 1 { found = 1 }' "$page")
    group=$(sed -nE 's/^[[:space:]]*\(([^)]*)\).*/\1/p' <<<"$first")
    got=$(tr -d '*' <<<"$group" | commands_named)
    [[ $got == "$want" ]] ||
      missing+=("option $option: $(basename "$page") names [$(echo $got)], COMMAND --help lists it for [$(echo $want)]")
  fi
done

if ((${#missing[@]} > 0)); then
  printf 'FAIL: %s and kx4update-cli --help disagree:\n' "$readme" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "README: $(wc -w <<<"$help_options") options, $(wc -w <<<"$statuses") exit statuses as --help prints them"
