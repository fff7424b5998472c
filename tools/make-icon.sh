#!/usr/bin/env bash
# Renders assets/icon/tivorel.svg to the PNG sizes the program ships and packs
# them into assets/icon/tivorel.ico (resource MAINICON on Windows), then checks
# the result. Needs rsvg-convert (Debian: librsvg2-bin) and Debian's python3
# with PIL (python3-pil). Rerunning it gives the same bytes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icon="$root/assets/icon"
python=/usr/bin/python3
sizes=(16 32 48 256)

command -v rsvg-convert >/dev/null ||
  { echo "make-icon: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }
"$python" -c 'import PIL' 2>/dev/null ||
  { echo "make-icon: $python cannot import PIL (apt-get install python3-pil)" >&2; exit 1; }

# Build everything in a scratch folder and move it into place only once the
# .ico has passed its check, so a failed run leaves the old files alone.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert --width="$size" --height="$size" --format=png \
    --output="$work/tivorel-$size.png" "$icon/tivorel.svg"
  pngs+=("$work/tivorel-$size.png")
done
"$python" "$root/tools/make-ico.py" --output "$work/tivorel.ico" "${pngs[@]}"
"$python" "$root/tools/check-ico.py" "$work/tivorel.ico"

for size in "${sizes[@]}"; do
  mv "$work/tivorel-$size.png" "$icon/tivorel-$size.png"
done
mv "$work/tivorel.ico" "$icon/tivorel.ico"
echo "make-icon: wrote $icon/tivorel.ico and tivorel-{$(IFS=,; echo "${sizes[*]}")}.png"
