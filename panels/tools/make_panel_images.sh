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

# The macro panel: text buttons, the record and stop buttons with their
# marks, the cards, the delay field, the constant-delay check box.
field "$out/button_normal.png" 60 32 "#2C323C" "#3E4552"
field "$out/button_hot.png" 60 32 "#363D49" "#4A5260"
field "$out/button_pushed.png" 60 32 "${accent}66" "$accent"
field "$out/card.png" 40 40 "#1A1D23" "#262A32"
field "$out/delay_bk.png" 40 25 "#20242B" "#2F3540"
field "$out/delay_focus.png" 40 25 "#20242B" "$accent"
record() {
  field "$1" 124 32 "$2" "$3"
  convert "$1" -fill "$4" -stroke none -draw "$5" -strip -define png:exclude-chunks=date,time "PNG32:$1"
}
record "$out/record_normal.png" "#2C323C" "#3E4552" "$accent" "circle 20,16 25,16"
record "$out/record_hot.png" "#363D49" "$accent" "$accent" "circle 20,16 25,16"
record "$out/record_pushed.png" "${accent}66" "$accent" "#FFFFFF" "circle 20,16 25,16"
record "$out/stop_normal.png" "${accent}44" "$accent" "#FFFFFF" "roundrectangle 15,11 25,21 2,2"
record "$out/stop_hot.png" "${accent}77" "$accent" "#FFFFFF" "roundrectangle 15,11 25,21 2,2"
record "$out/stop_pushed.png" "${accent}AA" "$accent" "#FFFFFF" "roundrectangle 15,11 25,21 2,2"
draw "$out/check_off.png" 20 20 -fill "#1A1D23" -stroke "#4A5260" -strokewidth 1.5 -draw "roundrectangle 1,1 18,18 4,4"
draw "$out/check_on.png" 20 20 -fill "$accent" -stroke "$accent" -strokewidth 1.5 -draw "roundrectangle 1,1 18,18 4,4" \
  -fill none -stroke "#FFFFFF" -strokewidth 2 -draw "polyline 5,10 8.5,13.5 15,6.5"
draw "$out/macro_key.png" 18 18 -fill none -stroke "$idle" -strokewidth 1.5 -draw "roundrectangle 1,3 16,14 2,2" \
  -draw "line 4,11 13,11"
draw "$out/macro_mouse.png" 18 18 -fill none -stroke "#7FB8FF" -strokewidth 1.5 -draw "roundrectangle 4,1 13,16 4,4" \
  -draw "line 8.5,2 8.5,7"

glyph_states macro_top 30 "line 9,8 21,8" "line 15,12 15,23" "polyline 10,17 15,12 20,17"
glyph_states macro_up 30 "line 15,9 15,22" "polyline 10,14 15,9 20,14"
glyph_states macro_down 30 "line 15,8 15,21" "polyline 10,16 15,21 20,16"
glyph_states macro_bottom 30 "line 9,22 21,22" "line 15,7 15,18" "polyline 10,13 15,18 20,13"
glyph_states macro_delete 30 "line 9,10 21,10" "polyline 11,10 12,22 18,22 19,10" "line 13,7 17,7"
glyph_states macro_clear 30 "line 9,9 21,21" "line 21,9 9,21"
glyph_states move_left 30 "line 8,15 22,15" "polyline 13,10 8,15 13,20"
glyph_states move_right 30 "line 8,15 22,15" "polyline 17,10 22,15 17,20"
glyph_states move_up 30 "line 15,8 15,22" "polyline 10,13 15,8 20,13"
glyph_states move_down 30 "line 15,8 15,22" "polyline 10,17 15,22 20,17"
