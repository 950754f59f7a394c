#!/usr/bin/env bash
# After the .deb is installed, a fresh interactive bash completes `kx4update-cli up<Tab>` to
# `update`. The package is built from the build tree and installed by dpkg into a private
# root (its own dpkg database; the machine's /usr is not touched); the shell is a real
# `bash -i` on a pseudo-terminal with Debian's default ~/.bashrc, which loads bash-completion,
# whose loader finds the package's completion file through XDG_DATA_DIRS.
# Without the bash-completion package no completion can load: the test is skipped (77),
# which is exactly why the package recommends bash-completion.
#   completion_after_install_test.sh BUILD-DIR VERSION
set -euo pipefail
build_dir=$1
version=$2
arch=$(dpkg --print-architecture)
loader=/usr/share/bash-completion/bash_completion
if [[ ! -f $loader ]]; then
  echo "SKIP: $loader is missing (apt install bash-completion); no completion can load without it"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --build "$build_dir" --target kx4-package-files -j2 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building the package's files"; }
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$work/out/kx4update_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb")"
[[ $(dpkg-deb --field "$deb" Recommends) == *bash-completion* ]] || fail "the package does not recommend bash-completion"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The private root has none of the package's dependencies: they are the machine's.
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
[[ -f $root/usr/share/bash-completion/completions/kx4update-cli ]] || fail "dpkg did not install the completion"

home=$work/home
mkdir -p "$home"
cp /etc/skel/.bashrc "$home/.bashrc"
screen=$(HOME=$home PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share:/usr/share" TERM=dumb \
  python3 - <<'PY'
import os, pty, select, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "-i"])
out = b""
def read_for(seconds):
    global out
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                out += os.read(fd, 4096)
            except OSError:
                return
read_for(3)
os.write(fd, b"kx4update-cli up\t")
read_for(5)
os.write(fd, b"\x15exit\n")
read_for(2)
print(out.decode("utf-8", "replace"))
PY
)
if ! grep -q "kx4update-cli update" <<<"$screen"; then
  printf '%s\n' "$screen" >&2
  fail "bash -i did not complete 'kx4update-cli up<Tab>' to 'kx4update-cli update'"
fi
echo "bash -i completes kx4update-cli up<Tab> to update"
