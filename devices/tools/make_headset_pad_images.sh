#!/usr/bin/env bash
# Draws the headset and mouse pad pages' pictures and the headset audio
# panels' control images with ImageMagick into resources/skin/headset and
# resources/skin/mousepad. Run it again after changing a colour or a shape;
# the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
hs="$root/resources/skin/headset"
mp="$root/resources/skin/mousepad"
mkdir -p "$hs" "$mp"

accent="#FF2E63"
body="#262A32"
edge="#3A404B"
dark="#1A1D23"
idle="#8A909C"

# draw <file> <w> <h> <imagemagick draw args...>
draw() {
  local out=$1 w=$2 h=$3
  shift 3
  # No time stamps, so drawing again changes no file that stayed the same.
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

# ---- The headset, front view, 360 x 380 (about 190 x 200 mm). ----
# Headband, yokes, two cups with their cushions and the microphone boom.
draw "$hs/hs_device.png" 360 380 \
  -fill "$body" -stroke "$edge" -strokewidth 2 \
  -draw "path 'M 38,200 C 38,40 322,40 322,200 L 300,200 C 300,66 60,66 60,200 Z'" \
  -fill "$dark" -stroke none -draw "path 'M 66,196 C 70,86 290,86 294,196 L 286,196 C 282,96 78,96 74,196 Z'" \
  -fill "$body" -stroke "$edge" -strokewidth 2 \
  -draw "roundrectangle 34,186 64,214 6,6" -draw "roundrectangle 296,186 326,214 6,6" \
  -draw "roundrectangle 14,204 84,344 30,30" -draw "roundrectangle 276,204 346,344 30,30" \
  -fill "$dark" -stroke "$edge" -strokewidth 1 \
  -draw "roundrectangle 66,214 90,334 12,12" -draw "roundrectangle 270,214 294,334 12,12" \
  -fill none -stroke "$edge" -strokewidth 7 -draw "path 'M 40,330 C 50,372 120,374 150,350'" \
  -stroke "$body" -strokewidth 5 -draw "path 'M 40,330 C 50,372 120,374 150,350'" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 142,340 170,358 8,8" \
  -fill none -stroke "#4A505B" -strokewidth 1.5 \
  -draw "path 'M 26,226 C 18,250 18,300 26,322'" -draw "path 'M 334,226 C 342,250 342,300 334,322'" \
  -fill "#4A505B" -stroke none -font DejaVu-Sans-Bold -pointsize 13 -draw "text 160,64 'Z'"

# ---- The mouse pad, top view, 440 x 316 (about 355 x 255 mm). ----
# A hard pad with a light strip round its edge and the hub at the top.
draw "$mp/pad_device.png" 440 316 \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 4,12 435,311 18,18" \
  -fill "$dark" -stroke none -draw "roundrectangle 16,24 423,299 10,10" \
  -fill "#20242B" -draw "roundrectangle 20,28 419,295 8,8" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 180,2 260,26 8,8" \
  -fill "#4A505B" -stroke none -font DejaVu-Sans-Bold -pointsize 12 -draw "text 214,19 'Z'" \
  -fill none -stroke "#2A2F38" -strokewidth 1 -draw "line 40,270 400,270"

# ---- LED glows, white; the pages tint them with each LED's colour. ----
glow() {  # file w h
  local out=$1 w=$2 h=$3
  convert -size "${w}x${h}" radial-gradient:white-none -strip -define png:exclude-chunks=date,time "PNG32:$out"
}
glow "$hs/led_dot.png" 30 30
glow "$hs/led_logo.png" 44 30
glow "$mp/led_h.png" 60 24
glow "$mp/led_v.png" 24 60
glow "$mp/led_hub.png" 70 26

# ---- Audio panel controls. ----
pill() {  # file fill stroke
  draw "$1" 70 28 -fill "$2" -stroke "$3" -strokewidth 1 -draw "roundrectangle 0.5,0.5 69.5,27.5 13,13"
}
pill "$hs/preset_normal.png" "#232830" "#2F3540"
pill "$hs/preset_hot.png" "#2C323C" "#3E4552"
pill "$hs/preset_selected.png" "${accent}55" "$accent"
pill "$hs/preset_disabled.png" "#1C1F25" "#252A32"

switch() {  # file track knob-x knob
  draw "$1" 44 24 -fill "$2" -stroke none -draw "roundrectangle 0,0 43,23 11,11" \
    -fill "$4" -draw "circle $3,12 $3,4"
}
switch "$hs/switch_off.png" "#2F3540" 12 "$idle"
switch "$hs/switch_on.png" "$accent" 32 "#FFFFFF"

draw "$hs/slider_v_bk.png" 6 160 -fill "#2F3540" -draw "roundrectangle 0,0 5,159 3,3"
draw "$hs/slider_v_fore.png" 6 160 -fill "$accent" -draw "roundrectangle 0,0 5,159 3,3"
draw "$hs/slider_h_bk.png" 200 6 -fill "#2F3540" -draw "roundrectangle 0,0 199,5 3,3"
draw "$hs/slider_h_fore.png" 200 6 -fill "$accent" -draw "roundrectangle 0,0 199,5 3,3"
draw "$hs/thumb.png" 18 18 -fill "#FFFFFF" -stroke "$accent" -strokewidth 3 -draw "circle 9,9 9,2"
draw "$hs/thumb_hot.png" 18 18 -fill "#FFFFFF" -stroke "#FF6B92" -strokewidth 3 -draw "circle 9,9 9,2"
draw "$hs/thumb_disabled.png" 18 18 -fill "#5C6370" -stroke "#3A404B" -strokewidth 3 -draw "circle 9,9 9,2"

field() {  # file w fill stroke
  draw "$1" "$2" 30 -fill "$3" -stroke "$4" -strokewidth 1 -draw "roundrectangle 0.5,0.5 $(($2 - 1)).5,29.5 5,5"
}
field "$hs/edit_bk.png" 150 "#1A1D23" "#2F3540"
field "$hs/edit_focus.png" 150 "#1A1D23" "$accent"
field "$hs/combo_bk.png" 150 "#232830" "#2F3540"
field "$hs/combo_hot.png" 150 "#2C323C" "#3E4552"
convert "$hs/combo_bk.png" -fill none -stroke "$idle" -strokewidth 1.6 -draw "polyline 130,12 135,17 140,12" \
  -strip -define png:exclude-chunks=date,time "PNG32:$hs/combo_bk.png"
convert "$hs/combo_hot.png" -fill none -stroke "#FFFFFF" -strokewidth 1.6 -draw "polyline 130,12 135,17 140,12" \
  -strip -define png:exclude-chunks=date,time "PNG32:$hs/combo_hot.png"
field "$hs/button_normal.png" 76 "#2C323C" "#3E4552"
field "$hs/button_hot.png" 76 "${accent}55" "$accent"
field "$hs/button_pushed.png" 76 "${accent}88" "$accent"

# The voice changer's four voices, 108 x 96 tiles: a glyph over the name.
voice() {  # name glyph-args
  local name=$1
  shift
  for s in normal hot selected; do
    local f="#232830" st="#2F3540" c="$idle"
    case "$s" in
      hot) f="#2C323C"; st="#3E4552"; c="#C8CCD4" ;;
      selected) f="${accent}40"; st="$accent"; c="#FFFFFF" ;;
    esac
    eval draw "\"$hs/voice_${name}_${s}.png\"" 108 96 -fill "\"$f\"" -stroke "\"$st\"" -strokewidth 1 \
      -draw "\"roundrectangle 0.5,0.5 107.5,95.5 10,10\"" -fill none -stroke "\"$c\"" -strokewidth 2.5 "$@"
  done
}
voice male "-draw \"circle 54,30 54,18\" -draw \"path 'M 34,62 C 36,44 72,44 74,62'\""
voice female "-draw \"circle 54,28 54,17\" -draw \"line 54,39 54,58\" -draw \"line 46,50 62,50\""
voice child "-draw \"circle 54,34 54,24\" -draw \"circle 47,32 47,31\" -draw \"circle 61,32 61,31\" -draw \"path 'M 48,39 C 50,43 58,43 60,39'\""
voice robot "-draw \"roundrectangle 38,20 70,50 5,5\" -draw \"line 54,12 54,20\" -draw \"circle 47,33 47,30\" -draw \"circle 61,33 61,30\" -draw \"line 46,43 62,43\""

echo "headset and mouse pad images written to $hs and $mp"
