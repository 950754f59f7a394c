#!/usr/bin/env bash
# ansible-lint over the playbook, the role and the example inventory, with its caches in a
# temporary home so that the test leaves nothing behind.
#   ansible_lint_test.sh DEPLOY-ANSIBLE-DIR
set -euo pipefail
if ! command -v ansible-lint >/dev/null; then
  echo "FAIL: ansible-lint is missing: scripts/bootstrap installs it" >&2
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$1"
HOME=$home ANSIBLE_HOME=$home/.ansible NO_COLOR=1 ansible-lint --offline --profile production --nocolor
