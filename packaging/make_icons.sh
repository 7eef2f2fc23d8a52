#!/usr/bin/env bash
# Draws the desktop icon at the usual sizes into packaging/icons/hicolor: the
# skin's logo, the Z in the accent colour on the panel tile, as the tray icon
# shows it (shell/tools/make_skin_images.sh draws the same shapes there). Run it
# again after the logo changes; the files are committed and drawn without time
# stamps, so an unchanged icon stays byte for byte the same.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/icons/hicolor"

accent="#FF2E63"
panel="#1E2229"
# In a 48-unit box.
radius=10
z="10,10 38,10 38,16 20,32 38,32 38,38 10,38 10,32 28,16 10,16"

for n in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/${n}x${n}/apps"
  s=$(awk -v n="$n" 'BEGIN { printf "%.6f", n / 48 }')
  convert -size "${n}x${n}" xc:none \
    -fill "$panel" -draw "scale $s,$s roundrectangle 0,0 47.99,47.99 $radius,$radius" \
    -fill "$accent" -draw "scale $s,$s polygon $z" \
    -strip -define png:exclude-chunks=date,time "PNG32:$out/${n}x${n}/apps/zelmora.png"
done

mkdir -p "$out/scalable/apps"
cat >"$out/scalable/apps/zelmora.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="0" y="0" width="48" height="48" rx="$radius" fill="$panel"/>
  <polygon points="$z" fill="$accent"/>
</svg>
SVG
