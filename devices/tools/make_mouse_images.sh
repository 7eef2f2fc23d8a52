#!/usr/bin/env bash
# Draws the mouse page's pictures with ImageMagick into resources/skin: the
# mouse seen from above (its buttons, wheel, side buttons and light channel),
# the hover and selection marks of its buttons, the LED glow, the DPI and
# option controls, and the recoil editor's guns. Run it again after changing a shape or a colour; the PNGs
# are committed. Key and LED positions in XML/DeviceXml/mousedevice.xml
# follow the coordinates below (the picture sits at 25,4 in its panel).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
skin="$root/resources/skin"
out="$skin/mouse"
ctl="$skin/Control"
mkdir -p "$out" "$ctl"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

accent="#$(sed -n 's/.*name="accent" value="#FF\([0-9A-Fa-f]\{6\}\)".*/\1/p' "$skin/colors.xml")"  # the skin's one accent
accent2="$accent"  # toggles and focus take the one accent
seam="#0C0E12"

# write <file> <imagemagick args...>: the last step of every picture, without time stamps.
write() {
  local file=$1
  shift
  convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$file"
}

W=220
H=380
body="M 110,6 C 156,6 186,22 192,70 C 197,120 192,160 198,214 C 204,276 194,340 152,366 C 130,378 90,378 68,366 C 26,340 16,276 22,214 C 28,160 23,120 28,70 C 34,22 64,6 110,6 Z"
# The seam behind the two main buttons.
seamcurve="M 24,144 Q 110,166 196,144 L 196,147 Q 110,169 24,147 Z"

convert -size ${W}x${H} xc:black -fill white -stroke none -draw "path '$body'" "$tmp/mask.png"
# The light channel: a band 5 to 9 px inside the outline around the rear half.
convert "$tmp/mask.png" -morphology Erode Disk:5 "$tmp/a.png"
convert "$tmp/mask.png" -morphology Erode Disk:9 "$tmp/b.png"
convert "$tmp/a.png" "$tmp/b.png" -compose minus_src -composite \
  \( -size ${W}x${H} xc:black -fill white -draw "rectangle 0,176 $W,$H" \) -compose multiply -composite "$tmp/strip.png"

# shell <file> <top colour> <bottom colour> <glow alpha>: the body with a soft light from the upper left.
shell() {
  convert -size ${W}x${H} gradient:"$2-$3" \
    \( -size 260x300 radial-gradient:"#FFFFFF$4-#FFFFFF00" -geometry -20+60 \) -compose over -composite \
    "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$1"
}
channel() {
  convert -size ${W}x${H} xc:"$2" "$tmp/strip.png" -alpha off -compose CopyOpacity -composite "$1"
}
# A soft shadow under the body.
convert "$tmp/mask.png" -background black -alpha copy -fill black -colorize 100 -channel A -evaluate multiply 0.55 \
  +channel -blur 0x6 "$tmp/shadow.png"

# The mouse with its buttons (the buttons view).
shell "$tmp/shell.png" "#3A404B" "#181B20" 28
channel "$tmp/channel.png" "$seam"
write "$out/mouse_top.png" -size ${W}x${H} xc:none "$tmp/shadow.png" -geometry +0+3 -compose over -composite \
  "$tmp/shell.png" -compose over -composite "$tmp/channel.png" -compose over -composite \
  -fill none -stroke "#59616F" -strokewidth 1.5 -draw "path '$body'" \
  -fill "$seam" -stroke none \
  -draw "rectangle 109,8 111,146" -draw "path '$seamcurve'" \
  -draw "roundrectangle 98,38 122,102 9,9" \
  -fill "#2E333C" -draw "roundrectangle 102,42 118,98 6,6" \
  -fill "#454C58" -draw "rectangle 104,50 116,50" -draw "rectangle 104,56 116,56" -draw "rectangle 104,62 116,62" \
  -draw "rectangle 104,68 116,68" -draw "rectangle 104,74 116,74" -draw "rectangle 104,80 116,80" \
  -draw "rectangle 104,86 116,86" -draw "rectangle 104,92 116,92" \
  -fill "#23272F" -stroke "$seam" -strokewidth 1.5 \
  -draw "roundrectangle 103,110 117,124 4,4" -draw "roundrectangle 103,128 117,142 4,4" \
  -draw "circle 110,182 110,172" \
  -draw "roundrectangle 44,46 58,92 6,6" \
  -fill "#4A1E2A" -draw "roundrectangle 30,74 40,118 5,5" \
  -fill "#23272F" -draw "roundrectangle 13,150 25,178 5,5" \
  -draw "roundrectangle 11,188 23,230 5,5" -draw "roundrectangle 11,236 23,278 5,5" \
  -fill "#8A909C" -stroke none -draw "polygon 106,119 110,114 114,119" -draw "polygon 106,133 110,138 114,133" \
  -fill none -stroke "#8A909C" -strokewidth 1.3 -draw "arc 104,176 116,188 200,160" \
  -fill "$accent" -stroke none \
  -draw "polygon 100,266 120,266 120,271 107,286 120,286 120,291 100,291 100,286 113,271 100,271"

# The mouse as the lights view shows it: darker, the channel clear.
shell "$tmp/shell2.png" "#2C313A" "#121418" 14
channel "$tmp/channel2.png" "#050607"
write "$out/mouse_leds.png" -size ${W}x${H} xc:none "$tmp/shadow.png" -geometry +0+3 -compose over -composite \
  "$tmp/shell2.png" -compose over -composite "$tmp/channel2.png" -compose over -composite \
  -fill none -stroke "#474E5A" -strokewidth 1.5 -draw "path '$body'" \
  -fill "#0E1014" -stroke none -draw "rectangle 109,8 111,146" -draw "path '$seamcurve'" \
  -draw "roundrectangle 98,38 122,102 9,9" \
  -fill "#3A1822" -draw "polygon 100,266 120,266 120,271 107,286 120,286 120,291 100,291 100,286 113,271 100,271"

# The LED glow the preview tints: white, fading out.
write "$out/led_glow.png" -size 24x24 radial-gradient:"#FFFFFFFF-#FFFFFF00" \
  \( -size 24x24 xc:none -fill white -draw "circle 12,12 12,7" \) -compose over -composite

# Marks of the two main buttons: their own shapes, cut from the body.
# key_shape <file> <x0> <y0> <x1> <y1> <colour> <fill opacity> <edge opacity>: the body inside the
# box, above the seam, without the wheel slot; filled faintly, its edge drawn stronger.
key_shape() {
  local file=$1 x0=$2 y0=$3 x1=$4 y1=$5 colour=$6 fill=$7 edge=$8
  convert "$tmp/mask.png" -morphology Erode Disk:2 \
    \( -size ${W}x${H} xc:black -fill white -draw "rectangle $x0,$y0 $x1,$y1" \
       -fill black -draw "path 'M 0,144 Q 110,166 220,144 L 220,380 L 0,380 Z'" \
       -draw "roundrectangle 97,37 123,103 10,10" \) -compose multiply -composite "$tmp/k.png"
  convert "$tmp/k.png" -morphology EdgeIn Disk:1.5 "$tmp/edge.png"
  convert "$tmp/k.png" -evaluate multiply "$fill" \( "$tmp/edge.png" -evaluate multiply "$edge" \) \
    -compose lighten -composite "$tmp/alpha.png"
  write "$file" -size ${W}x${H} xc:"$colour" "$tmp/alpha.png" -alpha off -compose CopyOpacity -composite \
    -crop $((x1 - x0 + 1))x$((y1 - y0 + 1))+${x0}+${y0} +repage
}
key_shape "$out/key_left_hot.png" 22 6 108 158 "#FFFFFF" 0.08 0.35
key_shape "$out/key_left_set.png" 22 6 108 158 "$accent" 0.2 1
key_shape "$out/key_right_hot.png" 112 6 198 158 "#FFFFFF" 0.08 0.35
key_shape "$out/key_right_set.png" 112 6 198 158 "$accent" 0.2 1

# Marks of the small buttons, stretched by their corners.
write "$out/key_hot.png" -size 20x20 xc:none -fill "#FFFFFF20" -stroke "#FFFFFF70" -strokewidth 1.5 \
  -draw "roundrectangle 1,1 18,18 6,6"
write "$out/key_set.png" -size 20x20 xc:none -fill "${accent}40" -stroke "$accent" -strokewidth 2 \
  -draw "roundrectangle 1,1 18,18 6,6"
write "$out/key_pushed.png" -size 20x20 xc:none -fill "${accent}60" -stroke "$accent" -strokewidth 1.5 \
  -draw "roundrectangle 1,1 18,18 6,6"

# DPI and option controls.
# Slider track and its filled part, as tall as the thumb so neither needs placing.
write "$ctl/SliderBar_BK0.png" -size 40x16 xc:none -fill "#2A2F38" -draw "roundrectangle 0,5 39,10 3,3"
write "$ctl/SliderBar_BK1.png" -size 40x16 xc:none -fill "$accent" -draw "roundrectangle 0,5 39,10 3,3"
write "$ctl/SliderBar1_Thumb.png" -size 16x16 xc:none -fill "#FFFFFF" -stroke "$accent" -strokewidth 3 \
  -draw "circle 8,8 8,2"
write "$ctl/SliderBar2_Thumb.png" -size 16x16 xc:none -fill "#C9CDD4" -stroke "#5C6370" -strokewidth 2 \
  -draw "circle 8,8 8,2"
# The active-stage mark: a ring, filled when the stage is the active one.
write "$ctl/dpi_stage_normal.png" -size 26x26 xc:none -fill "#1E2229" -stroke "#3A404B" -strokewidth 1.5 \
  -draw "circle 13,13 13,2"
write "$ctl/dpi_stage_hot.png" -size 26x26 xc:none -fill "#262B33" -stroke "#8A909C" -strokewidth 1.5 \
  -draw "circle 13,13 13,2"
write "$ctl/dpi_stage_selected.png" -size 26x26 xc:none -fill "${accent}" -stroke "#FF6B8F" -strokewidth 1.5 \
  -draw "circle 13,13 13,2"
# The stage switch: a small toggle.
write "$ctl/toggle_off.png" -size 30x16 xc:none -fill "#2A2F38" -stroke "#3A404B" -strokewidth 1 \
  -draw "roundrectangle 0,0 29,15 8,8" -fill "#8A909C" -stroke none -draw "circle 8,8 8,3"
write "$ctl/toggle_on.png" -size 30x16 xc:none -fill "${accent2}" -stroke none \
  -draw "roundrectangle 0,0 29,15 8,8" -fill "#FFFFFF" -draw "circle 22,8 22,3"
write "$ctl/toggle_on_disabled.png" -size 30x16 xc:none -fill "#0A6F6E" -stroke none \
  -draw "roundrectangle 0,0 29,15 8,8" -fill "#9AA1AD" -draw "circle 22,8 22,3"
# Pills of the choice rows (polling rate, views) and the colour swatch frame.
write "$ctl/pill_normal.png" -size 24x24 xc:none -fill "#1E2229" -stroke "#2E333C" -strokewidth 1 \
  -draw "roundrectangle 0,0 23,23 7,7"
write "$ctl/pill_hot.png" -size 24x24 xc:none -fill "#262B33" -stroke "#4A515E" -strokewidth 1 \
  -draw "roundrectangle 0,0 23,23 7,7"
write "$ctl/pill_selected.png" -size 24x24 xc:none -fill "${accent}30" -stroke "$accent" -strokewidth 1.5 \
  -draw "roundrectangle 1,1 22,22 7,7"
write "$ctl/swatch_frame.png" -size 22x22 xc:none -fill none -stroke "#FFFFFF40" -strokewidth 1.5 \
  -draw "roundrectangle 1,1 20,20 6,6"
write "$ctl/edit_bk.png" -size 24x24 xc:none -fill "#101216" -stroke "#2E333C" -strokewidth 1 \
  -draw "roundrectangle 0,0 23,23 6,6"
write "$ctl/edit_focus.png" -size 24x24 xc:none -fill "#101216" -stroke "$accent2" -strokewidth 1 \
  -draw "roundrectangle 0,0 23,23 6,6"
write "$ctl/card_bk.png" -size 24x24 xc:none -fill "#191C22" -stroke "#242830" -strokewidth 1 \
  -draw "roundrectangle 0,0 23,23 8,8"
# The recoil editor's guns, side on: rifle, submachine gun, machine gun, marksman rifle.
shoot="$skin/shoot"
mkdir -p "$shoot"
gun() {
  local out=$1
  shift
  write "$out" -size 280x110 xc:none -fill "#3A404B" -stroke "#59616F" -strokewidth 1.2 "$@"
}
gun "$shoot/gun_0.png" \
  -draw "polygon 20,48 60,42 64,36 150,36 156,42 226,42 226,50 262,50 262,56 226,56 226,60 160,60 150,72 136,72 128,60 110,60 104,92 84,92 92,60 70,60 60,74 22,74" \
  -fill "#23272F" -draw "rectangle 104,28 140,36" -fill "$accent" -stroke none -draw "rectangle 150,44 222,46"
gun "$shoot/gun_1.png" \
  -draw "polygon 40,46 86,42 90,36 170,36 176,42 214,42 214,56 170,56 162,60 148,60 144,98 126,98 130,60 104,60 96,72 46,72" \
  -fill "#23272F" -draw "rectangle 122,28 150,36" -fill "$accent" -stroke none -draw "rectangle 176,46 210,48"
gun "$shoot/gun_2.png" \
  -draw "polygon 12,50 52,44 58,34 176,34 184,42 244,42 244,50 270,50 270,56 244,56 244,60 186,60 176,72 162,72 154,60 130,60 124,90 104,90 112,60 70,60 62,76 14,76" \
  -fill "#23272F" -draw "roundrectangle 118,60 160,96 6,6" -draw "rectangle 200,60 204,84" -draw "line 204,84 222,96" \
  -fill "$accent" -stroke none -draw "rectangle 184,45 240,47"
gun "$shoot/gun_3.png" \
  -draw "polygon 14,50 56,44 62,38 160,38 166,44 262,44 262,52 166,52 160,60 128,60 120,92 100,92 108,60 74,60 64,76 16,76" \
  -fill "#23272F" -draw "roundrectangle 86,22 146,34 6,6" -draw "rectangle 108,34 124,38" \
  -fill "$accent" -stroke none -draw "rectangle 168,46 258,48"
echo "mouse page images written to $skin"
