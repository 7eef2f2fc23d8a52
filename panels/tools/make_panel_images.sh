#!/usr/bin/env bash
# Draws the pictures of the profile and macro panels with ImageMagick into
# resources/skin/panels. Run it again after changing a colour or a shape; the
# PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/resources/skin/panels"
mkdir -p "$out"

accent="#FF2E63"
idle="#8A909C"
hot_bg="#2C323C"
line="#2F3540"

draw() {
  local file=$1 w=$2 h=$3
  shift 3
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$file"
}

# field <file> <w> <h> <fill> <border>: a rounded box (drawn with 9-slice corners of 8).
field() {
  draw "$1" "$2" "$3" -fill "$4" -stroke "$5" -strokewidth 1 -draw "roundrectangle 0.5,0.5 $(($2 - 1)).5,$(($3 - 1)).5 7,7"
}

# glyph_states <name> <size> <draw primitive>...: a glyph in three states,
# normal (grey), hot (white on a tile) and pushed (white on the accent).
glyph_states() {
  local name=$1 size=$2
  shift 2
  local m=$((size - 1)) prims=()
  for p in "$@"; do prims+=(-draw "$p"); done
  draw "$out/${name}_normal.png" "$size" "$size" -fill none -stroke "$idle" -strokewidth 2 "${prims[@]}"
  draw "$out/${name}_hot.png" "$size" "$size" -fill "$hot_bg" -stroke none -draw "roundrectangle 0,0 $m,$m 7,7" \
    -fill none -stroke "#FFFFFF" -strokewidth 2 "${prims[@]}"
  draw "$out/${name}_pushed.png" "$size" "$size" -fill "${accent}66" -stroke none -draw "roundrectangle 0,0 $m,$m 7,7" \
    -fill none -stroke "#FFFFFF" -strokewidth 2 "${prims[@]}"
}

# The profile combo (a fixed 220 x 32 with its chevron) and the name field.
combo() {
  field "$1" 220 32 "$2" "$3"
  convert "$1" -fill none -stroke "$4" -strokewidth 1.8 -draw "polyline 196,13 202,19 208,13" \
    -strip -define png:exclude-chunks=date,time "PNG32:$1"
}
combo "$out/combo_bk.png" "#1E2229" "$line" "$idle"
combo "$out/combo_hot.png" "$hot_bg" "#3E4552" "#FFFFFF"
combo "$out/combo_disabled.png" "#181B20" "#23272E" "#4A505B"
field "$out/edit_bk.png" 60 32 "#1A1D23" "$line"
field "$out/edit_hot.png" 60 32 "#1A1D23" "#3E4552"
field "$out/edit_focus.png" 60 32 "#1A1D23" "$accent"

# Stacked layers: the profiles.
draw "$out/profile_icon.png" 22 22 -fill none -stroke "$accent" -strokewidth 2 \
  -draw "polygon 11,3 20,8 11,13 2,8" -draw "polyline 2,12 11,17 20,12" -draw "polyline 2,16 11,21 20,16"

glyph_states profile_rename 30 "polyline 8,15 13,20 22,10"
glyph_states profile_add 30 "line 15,8 15,22" "line 8,15 22,15"
glyph_states profile_copy 30 "roundrectangle 11,11 22,22 2,2" "polyline 8,18 8,8 18,8"
glyph_states profile_delete 30 "line 9,10 21,10" "polyline 11,10 12,22 18,22 19,10" "line 13,7 17,7"
glyph_states profile_import 30 "line 15,6 15,17" "polyline 10,12 15,17 20,12" "polyline 8,18 8,23 22,23 22,18"
glyph_states profile_export 30 "line 15,17 15,6" "polyline 10,11 15,6 20,11" "polyline 8,18 8,23 22,23 22,18"
glyph_states profile_reset 30 "arc 8,8 22,22 200,520" "polyline 7,8 8,13 13,12"
glyph_states profile_menu 32 "circle 10,16 10.8,16" "circle 16,16 16.8,16" "circle 22,16 22.8,16"
