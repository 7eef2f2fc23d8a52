#!/usr/bin/env bash
# Draws the skin's icons (device kinds, caption buttons, power states, tray
# logo) with ImageMagick into resources/skin. Run it again after changing a
# colour or a shape; the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
skin="$root/resources/skin"
mkdir -p "$skin/common/device_ico" "$skin/common/caption" "$skin/power" "$skin/common/main"

accent="#FF2E63"     # selected device and highlights
accent2="#08D9D6"    # synchronised devices
idle="#8A909C"       # normal icons
panel="#1E2229"

# draw <file> <w> <h> <imagemagick draw args...>
draw() {
  local out=$1 w=$2 h=$3
  shift 3
  # No time stamps, so drawing again changes no file that stayed the same.
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

# The shapes of the device kinds, drawn in a 64x64 box with one colour.
shape() {
  local kind=$1 c=$2
  case "$kind" in
    kb)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"roundrectangle 6,18 58,46 5,5\""
      echo "-fill '$c' -stroke none"
      for y in 24 31; do for x in 12 20 28 36 44; do echo "-draw \"rectangle $x,$y $((x+5)),$((y+4))\""; done; done
      echo "-draw \"rectangle 18,38 46,41\""
      ;;
    ms)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"roundrectangle 19,8 45,56 13,13\""
      echo "-draw \"line 32,9 32,24\" -draw \"line 20,24 44,24\""
      ;;
    hard_mp|soft_mp)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"roundrectangle 5,16 59,48 6,6\""
      echo "-strokewidth 2 -draw \"line 11,42 53,42\""
      if [ "$kind" = hard_mp ]; then echo "-fill '$c' -stroke none -draw \"circle 50,23 52,23\""; fi
      ;;
    hd)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"arc 12,10 52,50 180,360\""
      echo "-fill '$c' -stroke none -draw \"roundrectangle 8,30 18,50 3,3\" -draw \"roundrectangle 46,30 56,50 3,3\""
      ;;
    hub)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"roundrectangle 10,22 54,42 4,4\""
      echo "-fill '$c' -stroke none -draw \"rectangle 17,29 23,35\" -draw \"rectangle 29,29 35,35\" -draw \"rectangle 41,29 47,35\""
      ;;
    unknow)
      echo "-fill none -stroke '$c' -strokewidth 3 -draw \"circle 32,32 32,10\""
      echo "-fill '$c' -stroke none -font DejaVu-Sans-Bold -pointsize 30 -gravity center -annotate +0+1 \"?\""
      ;;
  esac
}

device_icon() {
  local kind=$1 state=$2 out="$skin/common/device_ico/${1}_device_${2}.png"
  local c=$idle bg="" ring=""
  case "$state" in
    selected) c="#FFFFFF"; bg="-fill '${accent}40' -stroke none -draw \"roundrectangle 1,1 62,62 10,10\""; ring="-fill none -stroke '$accent' -strokewidth 2 -draw \"line 14,62 50,62\"" ;;
    synchro_normal) c=$accent2 ;;
    synchro_selected) c="#FFFFFF"; bg="-fill '${accent2}40' -stroke none -draw \"roundrectangle 1,1 62,62 10,10\""; ring="-fill none -stroke '$accent2' -strokewidth 2 -draw \"line 14,62 50,62\"" ;;
  esac
  eval draw "\"$out\"" 64 64 $bg $(shape "$kind" "$c" | tr '\n' ' ') $ring
}

for k in kb ms hard_mp soft_mp hd hub unknow; do
  for s in normal selected synchro_normal synchro_selected; do device_icon "$k" "$s"; done
done

# Caption buttons: normal, hot and pushed, 36x28.
caption() {
  local name=$1 glyph=$2
  for s in normal hot pushed; do
    local bg="" c="#B8BDC7"
    case "$s" in
      hot) bg="-fill '#2A2F38' -draw \"rectangle 0,0 35,27\""; c="#FFFFFF" ;;
      pushed) bg="-fill '#343A45' -draw \"rectangle 0,0 35,27\""; c="#FFFFFF" ;;
    esac
    if [ "$name" = close ] && [ "$s" != normal ]; then bg="-fill '$accent' -draw \"rectangle 0,0 35,27\""; fi
    eval draw "\"$skin/common/caption/${name}_${s}.png\"" 36 28 $bg -fill none -stroke "\"$c\"" -strokewidth 1.6 $glyph
  done
}
caption close "-draw \"line 13,9 23,19\" -draw \"line 23,9 13,19\""
caption min "-draw \"line 12,15 24,15\""
caption max "-draw \"rectangle 12,8 24,20\""
caption restore "-draw \"rectangle 11,11 21,21\" -draw \"polyline 14,11 14,8 24,8 24,18 21,18\""
caption set "-draw \"circle 18,14 18,9\" -draw \"line 18,5 18,7\" -draw \"line 18,21 18,23\" -draw \"line 9,14 11,14\" -draw \"line 25,14 27,14\""
caption skin "-draw \"polyline 11,10 15,7 21,7 25,10 23,13 21,12 21,21 15,21 15,12 13,13 11,10\""

# Previous and next arrows beside the device list.
for s in normal hot; do
  c="#8A909C"; [ "$s" = hot ] && c="#FFFFFF"
  draw "$skin/common/main/prev_${s}.png" 24 48 -fill none -stroke "$c" -strokewidth 3 -draw "polyline 16,12 8,24 16,36"
  draw "$skin/common/main/next_${s}.png" 24 48 -fill none -stroke "$c" -strokewidth 3 -draw "polyline 8,12 16,24 8,36"
done

# The logo: a stylised Z in the accent colour; also the tray icon.
draw "$skin/common/main/logo.png" 32 32 -fill "$accent" -stroke none \
  -draw "polygon 5,5 27,5 27,10 13,22 27,22 27,27 5,27 5,22 19,10 5,10"
draw "$skin/common/main/tray.png" 48 48 -fill "$panel" -draw "roundrectangle 0,0 47,47 10,10" \
  -fill "$accent" -draw "polygon 10,10 38,10 38,16 20,32 38,32 38,38 10,38 10,32 28,16 10,16"

# The hint shown while nothing is connected.
draw "$skin/common/main/nodevice.png" 120 120 -fill none -stroke "#3A404B" -strokewidth 4 \
  -draw "roundrectangle 20,34 100,86 8,8" -draw "line 44,86 44,100" -draw "line 76,86 76,100" \
  -stroke "$accent" -draw "line 30,24 90,96"

# Power: battery frame states, wireless logo, phone types.
battery() {
  local out=$1 c=$2 extra=$3
  eval draw "\"$out\"" 30 16 -fill none -stroke "\"$c\"" -strokewidth 1.5 -draw "\"roundrectangle 1,2 25,14 2,2\"" \
    -fill "\"$c\"" -stroke none -draw "\"rectangle 26,6 28,10\"" $extra
}
battery "$skin/power/powered.png" "#B8BDC7" ""
battery "$skin/power/power.png" "#4CD964" "-fill \"#4CD964\" -draw \"rectangle 4,5 22,11\""
battery "$skin/power/powering.png" "#FFCC00" "-fill \"#FFCC00\" -draw \"polygon 15,3 9,9 13,9 11,13 17,7 13,7\""
draw "$skin/power/progress_bk.png" 100 6 -fill "#2A2F38" -draw "roundrectangle 0,0 99,5 3,3"
draw "$skin/power/progress_fore.png" 100 6 -fill "#4CD964" -draw "roundrectangle 0,0 99,5 3,3"
draw "$skin/power/wuxian.png" 20 16 -fill none -stroke "$accent2" -strokewidth 1.6 \
  -draw "arc 2,3 18,19 225,315" -draw "arc 5,6 15,16 225,315" -fill "$accent2" -stroke none -draw "circle 10,12 10,10"
phone() {
  local out=$1 mark=$2
  draw "$out" 16 24 -fill none -stroke "#B8BDC7" -strokewidth 1.5 -draw "roundrectangle 2,1 14,22 3,3" \
    -fill "#B8BDC7" -stroke none -font DejaVu-Sans-Bold -pointsize 9 -gravity center -annotate +0+0 "$mark"
}
phone "$skin/power/Phone_type_iphone.png" "i"
phone "$skin/power/Phone_type_samsung.png" "S"
phone "$skin/power/Phone_type_other.png" "+"
draw "$skin/power/Phone_type_no_device.png" 16 24 -fill none -stroke "#4A505B" -strokewidth 1.5 \
  -draw "roundrectangle 2,1 14,22 3,3"

# The device pages' placeholder pictures.
for k in kb ms hard_mp hd; do
  eval draw "\"$skin/common/main/page_${k}.png\"" 220 220 \
    $(shape "$k" "#2E333D" | sed 's/-draw "/-draw "scale 3.4375,3.4375 /g' | tr '\n' ' ')
done
echo "skin images written to $skin"
