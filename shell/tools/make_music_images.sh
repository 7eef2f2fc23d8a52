#!/usr/bin/env bash
# Draws the pictures of the music-light window and the colour picker with
# ImageMagick into resources/skin. Run it again after changing a colour or a
# shape; the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
skin="$root/resources/skin"
mkdir -p "$skin/music" "$skin/pallet" "$skin/common"

accent="#$(sed -n 's/.*name="accent" value="#FF\([0-9A-Fa-f]\{6\}\)".*/\1/p' "$skin/colors.xml")"  # the skin's one accent
track="#2A2F38"

# draw <file> <w> <h> <imagemagick draw args...>
draw() {
  local out=$1 w=$2 h=$3
  shift 3
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

# Slider track and fills, 16 px high with the bar in the middle (stretched
# sideways with corner='6,0,6,0').
draw "$skin/music/slider_bk.png" 16 16 -fill "$track" -draw "roundrectangle 0,5 15,10 3,3"
for c in r:"#FF4D5E" g:"#3DDC84" b:"#3D8BFF"; do
  draw "$skin/music/slider_${c%%:*}.png" 16 16 -fill "${c#*:}" -draw "roundrectangle 0,5 15,10 3,3"
done
draw "$skin/music/thumb.png" 16 16 -fill "#E8EAED" -stroke "#14161B" -strokewidth 1 -draw "circle 7.5,7.5 7.5,1.5"
draw "$skin/music/thumb_hot.png" 16 16 -fill "#FFFFFF" -stroke "$accent" -strokewidth 2 -draw "circle 7.5,7.5 7.5,1.5"

# The style tabs: a pill, and the selected pill in the accent colour.
draw "$skin/music/tab_normal.png" 76 30 -fill "#1E2229" -stroke "#3B404C" -strokewidth 1 -draw "roundrectangle 0.5,0.5 75.5,29.5 6,6"
draw "$skin/music/tab_hot.png" 76 30 -fill "#262B33" -stroke "#4A505B" -strokewidth 1 -draw "roundrectangle 0.5,0.5 75.5,29.5 6,6"
draw "$skin/music/tab_selected.png" 76 30 -fill "${accent}33" -stroke "$accent" -strokewidth 1.5 -draw "roundrectangle 0.75,0.75 75.25,29.25 6,6"

# The lighting panel's buttons for the music styles (sliders) and for no
# background colour (a struck-out circle).
draw "$skin/music/styles_icon.png" 16 16 -stroke "#C8CDD6" -strokewidth 1.6 \
  -draw "line 2,4 14,4" -draw "line 2,8 14,8" -draw "line 2,12 14,12" \
  -fill "#C8CDD6" -stroke none -draw "circle 5,4 5,2" -draw "circle 11,8 11,6" -draw "circle 7,12 7,10"
draw "$skin/music/none_icon.png" 16 16 -fill none -stroke "#C8CDD6" -strokewidth 1.6 \
  -draw "circle 8,8 8,2.5" -draw "line 4,12 12,4"

# Colour picker: the frame of the selected swatch, a check box, and the
# seven-colour mark shown in the preview.
draw "$skin/pallet/swatch_selected.png" 26 26 -fill none -stroke "#FFFFFF" -strokewidth 2 -draw "roundrectangle 1,1 24,24 3,3" \
  -stroke "#14161B" -strokewidth 1 -draw "roundrectangle 3,3 22,22 2,2"
# A slot of the kept colours that holds none: dark, with a dashed outline.
draw "$skin/pallet/slot_empty.png" 24 24 -fill "#1B1E24" -stroke "#5C6370" -strokewidth 1 \
  -draw "stroke-dasharray 3 2 roundrectangle 0.5,0.5 23.5,23.5 3,3"
draw "$skin/pallet/swatch_hot.png" 26 26 -fill none -stroke "#B8BDC7" -strokewidth 1 -draw "roundrectangle 1,1 24,24 3,3"
draw "$skin/pallet/thumb.png" 14 14 -fill none -stroke "#FFFFFF" -strokewidth 2 -draw "circle 6.5,6.5 6.5,1.5" \
  -stroke "#14161B" -strokewidth 1 -draw "circle 6.5,6.5 6.5,0.5"
draw "$skin/pallet/check_off.png" 18 18 -fill "#1E2229" -stroke "#4A505B" -strokewidth 1.5 -draw "roundrectangle 1,1 16,16 3,3"
draw "$skin/pallet/check_on.png" 18 18 -fill "$accent" -stroke "$accent" -strokewidth 1.5 -draw "roundrectangle 1,1 16,16 3,3" \
  -fill none -stroke "#0B0D10" -strokewidth 2 -draw "polyline 4.5,9 7.5,12.5 13.5,5.5"
# Seven bands of the seven colours, stretched over the preview.
bands=()
x=0
for c in "#FF3B3B" "#FF9A2E" "#FFE53B" "#3DDC84" "#2ED9E0" "#3D6BFF" "#B24DFF"; do
  bands+=(-fill "$c" -draw "rectangle $x,0 $((x + 8)),55")
  x=$((x + 8))
done
draw "$skin/common/base1.png" 56 56 "${bands[@]}"
echo "music and colour picker images written to $skin"
