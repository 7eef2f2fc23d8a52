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
# Headband with the logo, sliders, two cups with their cushions, the light
# rims on the cups' outer sides and the microphone boom.
draw "$hs/hs_device.png" 360 380 \
  -fill "$body" -stroke "$edge" -strokewidth 2 \
  -draw "path 'M 34,196 C 34,30 326,30 326,196 L 304,196 C 304,58 56,58 56,196 Z'" \
  -fill "$dark" -stroke none -draw "path 'M 64,192 C 68,80 292,80 296,192 L 288,192 C 284,92 76,92 72,192 Z'" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 152,66 208,90 10,10" \
  -fill "#4A505B" -stroke none -font DejaVu-Sans-Bold -pointsize 15 -gravity north -annotate +0+68 'Z' -gravity northwest \
  -fill "#30353F" -stroke "$edge" -strokewidth 1.5 \
  -draw "roundrectangle 40,176 52,214 3,3" -draw "roundrectangle 308,176 320,214 3,3" \
  -fill "$body" -stroke "$edge" -strokewidth 2 \
  -draw "roundrectangle 12,206 80,348 28,28" -draw "roundrectangle 280,206 348,348 28,28" \
  -fill "$dark" -stroke "$edge" -strokewidth 1 \
  -draw "roundrectangle 70,216 96,338 12,12" -draw "roundrectangle 264,216 290,338 12,12" \
  -fill none -stroke "#1E2229" -strokewidth 7 \
  -draw "path 'M 30,222 C 14,252 14,302 30,332'" -draw "path 'M 330,222 C 346,252 346,302 330,332'" \
  -stroke "#3E4552" -strokewidth 1 \
  -draw "path 'M 27,220 C 10,252 10,302 27,334'" -draw "path 'M 333,220 C 350,252 350,302 333,334'" \
  -fill none -stroke "$edge" -strokewidth 7 -draw "path 'M 44,334 C 52,372 118,376 146,354'" \
  -stroke "$body" -strokewidth 5 -draw "path 'M 44,334 C 52,372 118,376 146,354'" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 140,344 170,362 8,8" \
  -fill "#3A404B" -stroke none -draw "circle 162,353 162,349"

# ---- The mouse pad, top view, 440 x 316 (about 355 x 255 mm). ----
# A hard pad with a light strip round its edge and the hub with the cable at
# the top.
draw "$mp/pad_device.png" 440 316 \
  -fill none -stroke "$edge" -strokewidth 4 -draw "path 'M 220,0 L 220,10'" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 2,8 437,313 16,16" \
  -fill none -stroke "#1E2229" -strokewidth 6 -draw "roundrectangle 9,15 430,306 11,11" \
  -stroke "#3E4552" -strokewidth 1 -draw "roundrectangle 5,11 434,310 14,14" \
  -fill "#1C1F25" -stroke none -draw "roundrectangle 16,22 423,299 8,8" \
  -fill "#20242B" -draw "roundrectangle 20,26 419,295 6,6" \
  -fill "$body" -stroke "$edge" -strokewidth 2 -draw "roundrectangle 182,4 258,30 9,9" \
  -fill "#4A505B" -stroke none -font DejaVu-Sans-Bold -pointsize 13 -gravity north -annotate +0+8 'Z' -gravity northwest \
  -fill none -stroke "#282C34" -strokewidth 1 -draw "line 36,282 404,282"
# The two page pictures, stored without row filters: smaller so, and decoded
# faster at every start.
python3 "$root/shell/tools/unfilter_png.py" "$hs/hs_device.png" "$mp/pad_device.png"

# ---- LED glows, white; the pages tint them with each LED's colour. ----
glow() {  # file w h
  local out=$1 w=$2 h=$3
  convert -size "${w}x${h}" radial-gradient:white-none -strip -define png:exclude-chunks=date,time "PNG32:$out"
}
glow "$hs/led_rim.png" 22 38
glow "$hs/led_logo.png" 76 36
glow "$mp/led_h.png" 72 22
glow "$mp/led_v.png" 22 72
glow "$mp/led_hub.png" 80 30

# ---- The feature tabs of both pages. ----
draw "$hs/tab_hot.png" 40 40 -fill "#1E2229" -draw "roundrectangle 0,2 39,37 6,6"
draw "$hs/tab_selected.png" 40 40 -fill "#23272F" -draw "roundrectangle 0,2 39,37 6,6" \
  -fill "$accent" -draw "rectangle 8,35 31,37"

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
