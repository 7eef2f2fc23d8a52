#!/usr/bin/env bash
# Draws the pictures of the settings, about and skin windows and the main
# window's background choices with ImageMagick into resources/skin. Run it
# again after changing a colour or a shape; the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
skin="$root/resources/skin"
mkdir -p "$skin/common/update" "$skin/common/skin"

accent="#$(sed -n 's/.*name="accent" value="#FF\([0-9A-Fa-f]\{6\}\)".*/\1/p' "$skin/colors.xml")"  # the skin's one accent
accent2="$accent"
idle="#8A909C"
box="#3B404C"

draw() {
  local out=$1 w=$2 h=$3
  shift 3
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

# Check boxes of the update list rows (20 x 20).
draw "$skin/common/update/check_off.png" 20 20 \
  -fill "#1B1E24" -stroke "$idle" -strokewidth 1.5 -draw "roundrectangle 2,2 17,17 3,3"
draw "$skin/common/update/check_on.png" 20 20 \
  -fill "$accent" -stroke "$accent" -strokewidth 1.5 -draw "roundrectangle 2,2 17,17 3,3" \
  -fill none -stroke "#0B0D10" -strokewidth 2.2 -draw "polyline 5.5,10 8.5,13.2 14.5,6.5"
draw "$skin/common/update/check_disabled.png" 20 20 \
  -fill "#16181D" -stroke "#2E333D" -strokewidth 1.5 -draw "roundrectangle 2,2 17,17 3,3"
draw "$skin/common/update/check_on_disabled.png" 20 20 \
  -fill "#2E333D" -stroke "#2E333D" -strokewidth 1.5 -draw "roundrectangle 2,2 17,17 3,3" \
  -fill none -stroke "$idle" -strokewidth 2.2 -draw "polyline 5.5,10 8.5,13.2 14.5,6.5"

# The OK mark of a downloaded row (20 x 20).
draw "$skin/common/update/ok.png" 20 20 \
  -fill "#1F8F5F" -stroke none -draw "circle 10,10 10,1.5" \
  -fill none -stroke "#FFFFFF" -strokewidth 2.2 -draw "polyline 5.5,10.5 8.8,13.5 14.5,7"

# The status display: a ring while checking, an icon afterwards (24 x 24).
# The arc as short strokes: one long polyline joins badly at this size.
arc=$(awk 'BEGIN { r = 3.14159265 / 180; for (a = -90; a < 60; a += 10) printf "-draw \"line %.2f,%.2f %.2f,%.2f\" ", 12 + 9 * cos(a * r), 12 + 9 * sin(a * r), 12 + 9 * cos((a + 10) * r), 12 + 9 * sin((a + 10) * r) }')
eval "draw \"\$skin/common/update/ring.png\" 24 24 \
  -fill none -stroke '#2E333D' -strokewidth 3 -draw 'circle 12,12 12,3' \
  -stroke '$accent' -strokewidth 3 -draw 'stroke-linecap round' $arc"
draw "$skin/common/update/status.png" 24 24 \
  -fill none -stroke "$accent" -strokewidth 2 -draw "circle 12,12 12,3" \
  -fill "$accent" -stroke none -draw "polygon 12,6 16.5,11 13.3,11 13.3,17 10.7,17 10.7,11 7.5,11"

# The same sign, large, on the confirmation page (96 x 96).
draw "$skin/common/update/status_big.png" 96 96 \
  -fill none -stroke "$accent" -strokewidth 6 -draw "circle 48,48 48,8" \
  -fill "$accent" -stroke none -draw "polygon 48,22 68,44 55,44 55,70 41,70 41,44 28,44"

# The language choice's drop arrow (12 x 8).
draw "$skin/common/update/drop.png" 12 8 -fill "$idle" -stroke none -draw "polygon 1,1 11,1 6,7"

# Background choices of the main window (1000 x 640) and their thumbnails.
background() {
  local name=$1 from=$2 to=$3 glow=$4
  convert -size 1000x640 "gradient:${from}-${to}" \
    \( -size 1000x640 xc:none -fill "$glow" -draw "ellipse 860,80 420,260 0,360" -blur 0x90 \) \
    -compose screen -composite -strip -define png:exclude-chunks=date,time "PNG24:$skin/common/$name.png"
  convert "$skin/common/$name.png" -resize 96x62! -strip -define png:exclude-chunks=date,time \
    "PNG24:$skin/common/skin/thumb_$(basename "$name").png"
}
background background "#1A1D23" "#101216" "#14304055"
background skin/bg_ocean "#0F2233" "#0A1118" "#0E6E8C66"
background skin/bg_ember "#2A1417" "#120B0D" "#FF2E6344"
background skin/bg_forest "#12261D" "#0A120E" "#2EBF8A44"
# Stored without row filters: smaller so, and decoded faster at every start.
python3 "$root/shell/tools/unfilter_png.py" "$skin/common/background.png" "$skin"/common/skin/bg_{ocean,ember,forest}.png

# The frame of a thumbnail under the pointer (96 x 62).
draw "$skin/common/skin/thumb_hot.png" 96 62 -fill none -stroke "$accent" -strokewidth 2 -draw "roundrectangle 1,1 94,60 4,4"
# The custom-image button (96 x 62).
draw "$skin/common/skin/custom.png" 96 62 \
  -fill "#1B1E24" -stroke "$box" -strokewidth 1.5 -draw "roundrectangle 1,1 94,60 4,4" \
  -stroke "$idle" -strokewidth 2 -draw "line 48,20 48,42" -draw "line 37,31 59,31"
# The hover tint of an update row (9-slice, 8 x 8).
draw "$skin/common/update/row_hot.png" 8 8 -fill "#08D9D614" -stroke none -draw "rectangle 0,0 7,7"
# The frame of a colour button under the pointer (30 x 30).
draw "$skin/common/skin/color_hot.png" 30 30 -fill none -stroke "$accent" -strokewidth 2 -draw "roundrectangle 1,1 28,28 6,6"
