#!/usr/bin/env bash
# The Debian package end to end: build it from the build tree (the programs, icons and
# manual pages are made as needed, CPack packs them), check what it holds, unpack it into a
# temporary root and run the unpacked programs against the system's Qt, validate the
# desktop entry and let lintian judge the package.
#   package_test.sh BUILD-DIR VERSION
set -euo pipefail
build_dir=$1
version=$2
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { echo "--- $*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

step "building the package"
cmake --build "$build_dir" --target kx4-package-files -j2 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building the package's files"; }
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$work/out/kx4update_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$work/out")"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

step "control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == kx4update ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the project's is $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# dpkg-shlibdeps found the libraries the programs link: Qt's Core, Network, Widgets and
# Multimedia, and the C and C++ runtimes.
depended=$(sed -e 's/, /\n/g' <<<"$depends" | sed -e 's/ .*//')
for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6widgets6 libqt6multimedia6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library"
done
# ... and Qt's translations, which the window loads for its standard dialogs.
grep -qxF qt6-translations-l10n <<<"$depended" || fail "Depends lacks qt6-translations-l10n"

step "contents"
# Exactly the programs and their documents: no test, benchmark, static library or header.
expected=$(
  cat <<LIST
./usr/bin/kx4sim
./usr/bin/kx4update
./usr/bin/kx4update-cli
./usr/share/applications/kx4update.desktop
./usr/share/bash-completion/completions/kx4update-cli
./usr/share/doc/kx4update/changelog.gz
./usr/share/doc/kx4update/copyright
./usr/share/icons/hicolor/128x128/apps/kx4update.png
./usr/share/icons/hicolor/16x16/apps/kx4update.png
./usr/share/icons/hicolor/256x256/apps/kx4update.png
./usr/share/icons/hicolor/32x32/apps/kx4update.png
./usr/share/icons/hicolor/48x48/apps/kx4update.png
./usr/share/icons/hicolor/64x64/apps/kx4update.png
./usr/share/icons/hicolor/scalable/apps/kx4update.svg
./usr/share/man/man1/kx4sim.1.gz
./usr/share/man/man1/kx4update-cli.1.gz
./usr/share/man/man1/kx4update.1.gz
LIST
)
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [[ $files != "$(LC_ALL=C sort <<<"$expected")" ]]; then
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") >&2 || true
  fail "the package's files differ from the list above (< expected, > packed)"
fi

step "unpacked programs"
root=$work/root
dpkg-deb -x "$deb" "$root"
run() { env -u LD_LIBRARY_PATH "$@"; }
for program in kx4update kx4update-cli; do
  got=$(run "$root/usr/bin/$program" --version)
  [[ $got == "$program $version" ]] || fail "$program --version: '$got', expected '$program $version'"
  echo "$got"
done
run "$root/usr/bin/kx4sim" --help >/dev/null || fail "kx4sim --help"
for program in kx4update kx4update-cli kx4sim; do
  if run ldd "$root/usr/bin/$program" | grep -q "not found"; then
    ldd "$root/usr/bin/$program" >&2
    fail "$program misses a library"
  fi
done

# An S-record file with data at the start, in the middle and at the end of the RX231's
# 256K window. Its checksum, CRC-16/X-25 over FFFC0000..FFFFBFFF with the gaps at 0xFF, is
# FE1D (worked out apart from this tool). It is no R/W firmware (no program-mode entry code),
# so the check loads it as maintenance data.
srecord() {  # TYPE ADDRESS DATA, both in hexadecimal
  local type=$1 address=$2 data=$3 body sum=0 i
  body=$(printf '%02X%s%s' $((${#address} / 2 + ${#data} / 2 + 1)) "$address" "$data")
  for ((i = 0; i < ${#body}; i += 2)); do sum=$((sum + 16#${body:i:2})); done
  printf 'S%s%s%02X\r\n' "$type" "$body" $((~sum & 0xFF))
}
{
  srecord 3 FFFC0000 4B5834207061636B61676520636865636B
  srecord 3 FFFC0100 00112233445566778899AABBCCDDEEFF
  srecord 3 FFFFBFF0 524F4D5645523A4E3436382D392E3939
  srecord 7 FFFC0000 ""
} >"$work/check.mot"
if ! output=$(cd "$work" && run "$root/usr/bin/kx4update-cli" image --allow-foreign-image check.mot); then
  echo "$output" >&2
  fail "kx4update-cli image check.mot failed"
fi
echo "$output"
grep -qx 'OK: Read ROM Data' <<<"$output" || fail "image: no 'OK: Read ROM Data'"
grep -qx 'CRC: FE1D' <<<"$output" || fail "image: not the checksum CRC: FE1D"

step "desktop entry"
entry=$root/usr/share/applications/kx4update.desktop
if ! report=$(desktop-file-validate "$entry" 2>&1) || [[ -n $report ]]; then
  fail "desktop-file-validate: $report"
fi
# The entry starts a program of the package and names the icon the package installs.
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[[ -x $root/usr/bin/$exec_program ]] || fail "Exec=$exec_program is not a program of the package"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png: $(file -b "$png")"
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable $icon.svg"

step "lintian"
status=0
lintian --fail-on error --display-level '>=warning' "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
if ((status != 0)) || grep -q '^E: ' "$work/lintian.txt"; then
  fail "lintian reports errors (exit status $status)"
fi
echo "package test passed"
