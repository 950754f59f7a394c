#!/usr/bin/env bash
# The bash completion of kx4update-cli, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the completion function called, COMPREPLY read back.
#   bash_completion_test.sh COMPLETION-FILE KX4UPDATE-CLI
set -uo pipefail
completion=$1
cli=$2

# shellcheck source=/dev/null
source "$completion"
function_name=$(complete -p kx4update-cli | sed -nE 's/.*-F ([^ ]+) .*/\1/p')
if [[ -z $function_name ]]; then
  echo "FAIL: $completion registers no completion function for kx4update-cli" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# complete WORD... : the reply for the last word, one per line, sorted.
complete_words() {
  COMP_WORDS=(kx4update-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function_name" kx4update-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# expect WORD... :: EXPECTED... : the reply for the last WORD ('' for a new word) is
# exactly EXPECTED.
expect() {
  local words=()
  while [[ $1 != "::" ]]; do
    words+=("$1")
    shift
  done
  shift
  local got want
  got=$(complete_words "${words[@]}")
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
  [[ $got == "$want" ]] ||
    fail "'kx4update-cli ${words[*]}' completes to [$(echo $got)], expected [$(echo $want)]"
}

help=$("$cli" --help)

# Commands: every one the usage names, and settings-restore.
mapfile -t help_commands < <(sed -nE 's/^[[:space:]]+kx4update-cli ([[:alpha:]][[:alnum:]-]*).*/\1/p' <<<"$help" | sort -u)
commands=$(complete_words "")
for c in "${help_commands[@]}"; do
  grep -qx -- "$c" <<<"$commands" || fail "command $c of --help is not completed"
done
expect '' :: detect discover fleet image read-flash settings-restore update
expect s :: settings-restore
expect -- :: --help --version

# Options: together, the commands offer every option --help prints.
offered=$(for c in update detect discover fleet settings-restore read-flash; do complete_words "$c" "--"; done; complete_words "--")
mapfile -t help_options < <(grep -oE -- '(^|[^[:alnum:]-])--[[:alpha:]][[:alnum:]-]*' <<<"$help" | sed -E 's/^[^-]//' | sort -u)
((${#help_options[@]} > 0)) || fail "found no option in --help"
for option in "${help_options[@]}"; do
  grep -qx -- "$option" <<<"$offered" || fail "option $option of --help is offered by no command"
done
# ... and each command the options it takes.
update=$(complete_words update --)
fleet=$(complete_words fleet --)
detect=$(complete_words detect --)
for option in --host --port --image --json --skip-if-version --cpu --udp-local-port; do
  grep -qx -- "$option" <<<"$update" || fail "update does not offer $option"
done
for option in --targets --jobs --log-dir --report --skip-if-version --image; do
  grep -qx -- "$option" <<<"$fleet" || fail "fleet does not offer $option"
done
for option in --host --port --json; do
  grep -qx -- "$option" <<<"$fleet" && fail "fleet offers $option, which it refuses"
done
for option in --skip-if-version --targets --from --image --rewrite --no-restore --cpu --id-code; do
  grep -qx -- "$option" <<<"$detect" && fail "detect offers $option, which it refuses"
done
discover=$(complete_words discover --)
for option in --broadcast --range --timeout --port --probe --json --targets-out --udp-port --debug; do
  grep -qx -- "$option" <<<"$discover" || fail "discover does not offer $option"
done
for option in --host --image --targets --skip-if-version --detect-only; do
  grep -qx -- "$option" <<<"$discover" && fail "discover offers $option, which it refuses"
done
grep -qx -- --detect-only <<<"$fleet" || fail "fleet does not offer --detect-only"
restore=$(complete_words settings-restore --)
for option in --rewrite --image --json --skip-if-version; do
  grep -qx -- "$option" <<<"$restore" && fail "settings-restore offers $option, which it refuses"
done
read_flash=$(complete_words read-flash --)
for option in --host --port --out --json --cpu --id-code --entry-code --udp-port; do
  grep -qx -- "$option" <<<"$read_flash" || fail "read-flash does not offer $option"
done
for option in --image --rewrite --no-restore --skip-if-version --keep-old-firmware --from; do
  grep -qx -- "$option" <<<"$read_flash" && fail "read-flash offers $option, which it refuses"
done
for option in --keep-old-firmware; do
  grep -qx -- "$option" <<<"$update" || fail "update does not offer $option"
  grep -qx -- "$option" <<<"$fleet" || fail "fleet does not offer $option"
done
# Each command offers exactly the options its own --help lists (--help aside).
for c in update detect discover fleet settings-restore read-flash image; do
  listed=$("$cli" "$c" --help | grep -oE -- '(^|[^[:alnum:]-])--[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]//' |
    grep -vx -- --help | sort -u)
  if [[ $c == image ]]; then
    got=$(complete_words image f.mot --)
  else
    got=$(complete_words "$c" --)
  fi
  [[ $got == "$listed" ]] || fail "'kx4update-cli $c --' completes to [$(echo $got)], its --help lists [$(echo $listed)]"
done
# An inventory: only what it takes, nothing of what an update writes.
expect fleet --detect-only -- :: --debug --jobs --lang --log-dir --report --rx --skip-if-version --targets --tx --udp-local-port \
  --udp-port
expect fleet --targets t --detect-only --i ::
expect fleet --detect-only --targets t --re :: --report
expect read-f :: read-flash
expect image f.mot -- :: --allow-foreign-image --cpu --debug --entry-code --lang --rom-size
# An option is given once: what is already on the line is not offered again.
expect update --host 127.0.0.2 --port 10777 --debug --de ::
expect update --host 127.0.0.2 --ho ::
expect detect --host 127.0.0.2 --port 10777 --j :: --json
expect update --ho :: --host
expect settings-restore --f :: --from
expect image --h ::

# Values: --cpu from the list --help prints, --rom-size from the ROM size table, nothing
# to guess for a number or an address.
mapfile -t cpus < <(grep -oE -- '--cpu [A-Z0-9|]+' <<<"$help" | head -n1 | cut -d' ' -f2 | tr '|' '\n')
((${#cpus[@]} == 3)) || fail "--help lists ${#cpus[@]} --cpu values"
expect update --cpu '' :: "${cpus[@]}"
expect update --cpu rx6 :: RX630 RX63T
expect update --cpu = '' :: "${cpus[@]}"
expect update --rom-size 1 :: 12K 128K 16K 192K 1M 1.5M
expect update --rom-size 256 :: 256K
# --lang from the list --help prints, after any command.
mapfile -t languages < <(grep -oE -- '--lang [a-z|]+' <<<"$help" | head -n1 | cut -d' ' -f2 | tr '|' '\n')
((${#languages[@]} == 2)) || fail "--help lists ${#languages[@]} --lang values"
expect update --lang '' :: "${languages[@]}"
expect fleet --detect-only --lang e :: en
expect discover --lang = '' :: "${languages[@]}"
expect --lang en det :: detect
expect update --host '' ::
expect update --port 10 ::
expect fleet --jobs '' ::
expect discover --range '' ::
expect discover --timeout 2 ::

# Files: firmware files (.HEX/.MOT in any case) and folders for --image and `image`, any
# file for --targets, --report and --from, folders alone for --log-dir.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sub folder"
touch "$dir/fw.HEX" "$dir/old.mot" "$dir/site.txt" "$dir/notes.hexdump"
expect update --image "$dir/" :: "$dir/fw.HEX" "$dir/old.mot" "$dir/sub folder"
expect update --image = "$dir/o" :: "$dir/old.mot"
expect image "$dir/" :: "$dir/fw.HEX" "$dir/old.mot" "$dir/sub folder"
expect --debug image "$dir/f" :: "$dir/fw.HEX"
expect image "$dir/fw.HEX" '' ::
expect fleet --targets "$dir/" :: "$dir/fw.HEX" "$dir/old.mot" "$dir/site.txt" "$dir/notes.hexdump" "$dir/sub folder"
expect fleet --report "$dir/s" :: "$dir/site.txt" "$dir/sub folder"
expect settings-restore --from "$dir/n" :: "$dir/notes.hexdump"
expect discover --targets-out "$dir/s" :: "$dir/site.txt" "$dir/sub folder"
expect discover --range 127.0.0.0/24 --p :: --port --probe
expect read-flash --out "$dir/" :: "$dir/fw.HEX" "$dir/old.mot" "$dir/sub folder"
expect read-flash --out "$dir/old.mot" --j :: --json
expect fleet --log-dir "$dir/" :: "$dir/sub folder"
# A value is not taken for the command: the command after an option's value still counts.
expect --image "$dir/fw.HEX" update --j :: --json
expect --cpu RX630 fleet --t :: --targets --tx

if ((failures > 0)); then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "bash completion of kx4update-cli: commands, options, values and files as expected"
