#!/usr/bin/env bash
# The install tree: every file where a Debian system looks for it, the desktop
# entry and the AppStream metadata valid, the manual pages free of warnings,
# the icons of the sizes they claim, and the installed programs runnable.
# check_install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
fail=0
problem() { echo "FAIL: $*"; fail=1; }

expected="usr/bin/quilvane
usr/bin/quilvane-board-sim
usr/bin/quilvane-cli
usr/share/applications/org.quilvane.Quilvane.desktop
usr/share/doc/quilvane/copyright
usr/share/doc/quilvane/examples/70-quilvane.rules
usr/share/doc/quilvane/examples/data/FixedIn.txt
usr/share/doc/quilvane/examples/data/ram_0_imag.txt
usr/share/doc/quilvane/examples/data/ram_0_real.txt
usr/share/icons/hicolor/128x128/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/16x16/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/256x256/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/32x32/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/48x48/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/64x64/apps/org.quilvane.Quilvane.png
usr/share/icons/hicolor/scalable/apps/org.quilvane.Quilvane.svg
usr/share/man/man1/quilvane-board-sim.1
usr/share/man/man1/quilvane-cli.1
usr/share/man/man1/quilvane.1
usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$actual" == "$expected" ]] || problem "install tree differs:
$(diff <(echo "$expected") <(echo "$actual"))"

desktop-file-validate "$root/usr/share/applications/org.quilvane.Quilvane.desktop" || problem "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml" >/dev/null ||
  problem "AppStream metadata"
grep -q '<launchable type="desktop-id">org.quilvane.Quilvane.desktop</launchable>' \
  "$root/usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml" || problem "metadata names no launchable"
grep -q '<screenshot' "$root/usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml" || problem "no screenshot"

for page in "$root"/usr/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z "$warnings" ]] || problem "$page: $warnings"
done

for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.quilvane.Quilvane.png")
  [[ "$got" == "${size}x${size}" ]] || problem "icon ${size}: $got"
done
grep -q 'viewBox="0 0 48 48"' "$root/usr/share/icons/hicolor/scalable/apps/org.quilvane.Quilvane.svg" ||
  problem "the scalable icon has no view box"
grep -q "^License: MIT" "$root/usr/share/doc/quilvane/copyright" || problem "copyright names no licence"

for program in quilvane quilvane-cli quilvane-board-sim; do
  first=$(env -u DISPLAY "$root/usr/bin/$program" --version | head -n 1)
  [[ "$first" == "$program "* ]] || problem "$program --version: $first"
done

# The pages and the AppStream release carry the version the programs print.
version=$(env -u DISPLAY "$root/usr/bin/quilvane-cli" --version | head -n 1 | cut -d ' ' -f 2)
for page in "$root"/usr/share/man/man1/*.1; do
  grep -q "^\.TH .* \"Quilvane $version\" " "$page" || problem "$page: $(head -n 1 "$page")"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml" ||
  problem "the AppStream release is not $version"
exit $fail
