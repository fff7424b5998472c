#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a fresh machine
# would see it: the files land in the standard places, every declared dependency
# is a real package (installed here, since the program was built against it), and
# the program starts from the unpacked tree.
#   check-deb.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tivorel-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "check-deb: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb produced"

[ "$(dpkg-deb -f "$deb" Package)" = tivorel ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libxcb1 libxcb-randr0 libfontconfig1 libfreetype6 fonts-liberation2 fonts-wine; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed"
done
# Each alternative group must be satisfied by an installed package.
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  ok=0
  IFS='|' read -ra alternatives <<<"$group"
  for alternative in "${alternatives[@]}"; do
    name=$(awk '{print $1}' <<<"$alternative")
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' && ok=1
  done
  [ $ok = 1 ] || fail "dependency not installable here: $group"
done

app=org.tivorel.Tivorel
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tivorel ./usr/share/applications/$app.desktop ./usr/share/metainfo/$app.metainfo.xml \
            ./usr/share/man/man1/tivorel.1.gz ./usr/share/doc/tivorel/copyright ./usr/share/doc/tivorel/changelog.gz \
            ./usr/share/icons/hicolor/16x16/apps/tivorel.png ./usr/share/icons/hicolor/48x48/apps/tivorel.png \
            ./usr/share/icons/hicolor/256x256/apps/tivorel.png ./usr/share/icons/hicolor/scalable/apps/tivorel.svg; do
  grep -qx "$path" <<<"$contents" || fail "missing $path"
done

# The ecosystem's own checkers have the last word, and say nothing. lintian's
# one complaint allowed is about the default maintainer's mail host, which
# packagers replace (TIVOREL_MAINTAINER).
tags=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
if [[ "$(dpkg-deb -f "$deb" Maintainer)" == *@localhost\> ]]; then
  tags=$(grep -vE ' bogus-mail-host(-in-debian-changelog)? ' <<<"$tags" || true)
fi
[ -z "$tags" ] || { echo "$tags"; fail "lintian has complaints"; }
echo "lintian: clean ($(dpkg-deb -f "$deb" Maintainer))"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/$app.desktop
# One main category, or menus may list the program twice.
grep -q '^Categories=Graphics;Viewer;$' "$desktop" || fail "desktop categories"
said=$(desktop-file-validate "$desktop" 2>&1) || { echo "$said"; fail "desktop-file-validate failed"; }
[ -z "$said" ] || { echo "$said"; fail "desktop-file-validate has hints"; }
said=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" 2>&1) ||
  { echo "$said"; fail "appstreamcli validate failed"; }
if grep -qE '^[EWI]: ' <<<"$said"; then echo "$said"; fail "appstreamcli validate has remarks"; fi
echo "desktop-file-validate and appstreamcli validate: clean"
# The manual page renders without groff's complaints.
said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tivorel.1.gz" 2>&1 >/dev/null) || true
[ -z "$said" ] || { echo "$said"; fail "the manual page has problems"; }

# The unpacked program opens its window.
"$source/tools/xvfb-run-test.sh" --timeout 60 -- bash -c '
  "$1" 2>"$2" & program=$!
  for _ in $(seq 1 200); do
    if xdotool search --name "^Tivorel$" >/dev/null 2>&1; then
      kill $program; wait $program || true
      echo "window shown by the packaged program"
      exit 0
    fi
    kill -0 $program 2>/dev/null || { cat "$2"; echo "the packaged program ended early"; exit 1; }
    sleep 0.1
  done
  kill $program; echo "no window within 20 s"; exit 1
' _ "$root/usr/bin/tivorel" "$work/stderr" || fail "the packaged program did not start"
echo "ok: $(basename "$deb")"
