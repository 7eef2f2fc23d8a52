#!/usr/bin/env bash
# Draws the control images of the key assignment and lighting panels with
# ImageMagick into resources/skin/keylight. Run it again after changing a colour
# or a shape; the PNGs are committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/resources/skin/keylight"
mkdir -p "$out"

accent="#FF2E63"
card="#1A1D23"
card_edge="#262A32"
field="#20242B"
field_edge="#2F3540"
field_hot="#3E4552"
dim_fill="#1C1F25"
dim_edge="#252A32"
text="#9AA1AD"
dim_text="#4A505B"

# draw <name> <w> <h> <imagemagick draw args...>
draw() {
  local name=$1 w=$2 h=$3
  shift 3
  # No time stamps, so drawing again changes no file that stayed the same.
  convert -size "${w}x${h}" xc:none "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out/$name"
}

# rounded <name> <w> <h> <radius> <fill> <stroke>
rounded() {
  draw "$1" "$2" "$3" -fill "$5" -stroke "$6" -strokewidth 1 \
    -draw "roundrectangle 0.5,0.5 $(($2 - 1)).5,$(($3 - 1)).5 $4,$4"
}

# The cards the panels' groups sit on.
rounded card.png 40 40 10 "$card" "$card_edge"

# Edits.
rounded field_normal.png 40 28 6 "$field" "$field_edge"
rounded field_hot.png 40 28 6 "$field" "$field_hot"
rounded field_focus.png 40 28 6 "$field" "$accent"
rounded field_disabled.png 40 28 6 "$dim_fill" "$dim_edge"

# Lists: a field with a chevron in its right 30 pixels.
combo() {  # name stroke chevron fill
  draw "$1" 80 28 -fill "${4:-$field}" -stroke "$2" -strokewidth 1 -draw "roundrectangle 0.5,0.5 79.5,27.5 6,6" \
    -fill none -stroke "$3" -strokewidth 1.6 -draw "polyline 61,11 65,15.5 69,11"
}
combo combo_normal.png "$field_edge" "$text"
combo combo_hot.png "$field_hot" "#E8EAED"
combo combo_pushed.png "$accent" "#E8EAED"
combo combo_disabled.png "$dim_edge" "$dim_text" "$dim_fill"

# Buttons: plain and the accented one that writes to the device.
rounded button_normal.png 60 28 6 "#262B33" "#343A45"
rounded button_hot.png 60 28 6 "#2E343E" "#454C59"
rounded button_pushed.png 60 28 6 "#1F232A" "#343A45"
rounded button_disabled.png 60 28 6 "$dim_fill" "$dim_edge"
rounded accent_normal.png 60 28 6 "$accent" "$accent"
rounded accent_hot.png 60 28 6 "#FF4A78" "#FF4A78"
rounded accent_pushed.png 60 28 6 "#E0264F" "#E0264F"
rounded accent_disabled.png 60 28 6 "#3A2229" "#44262F"

# Choices of one of a few (direction, modifier keys).
rounded pill_normal.png 60 28 13 "#232830" "$field_edge"
rounded pill_hot.png 60 28 13 "#2C323C" "$field_hot"
rounded pill_selected.png 60 28 13 "${accent}55" "$accent"
rounded pill_disabled.png 60 28 13 "$dim_fill" "$dim_edge"
rounded pill_selected_disabled.png 60 28 13 "#2A2026" "#4A2A34"

# Check boxes, 18 x 18, drawn at the left of their option.
check() {  # name fill stroke tick
  if [ -n "${4:-}" ]; then
    draw "$1" 18 18 -fill "$2" -stroke "$3" -strokewidth 1 -draw "roundrectangle 0.5,0.5 17.5,17.5 4,4" \
      -fill none -stroke "$4" -strokewidth 2 -draw "polyline 4.5,9 7.5,12.5 13.5,5.5"
  else
    draw "$1" 18 18 -fill "$2" -stroke "$3" -strokewidth 1 -draw "roundrectangle 0.5,0.5 17.5,17.5 4,4"
  fi
}
check check_off.png "$field" "$field_hot"
check check_off_hot.png "$field" "#5A6270"
check check_off_disabled.png "$dim_fill" "$dim_edge"
check check_on.png "$accent" "$accent" "#FFFFFF"
check check_on_disabled.png "#3A2229" "#44262F" "$dim_text"

# Slider track and fill (16 high, the bar in rows 5 to 10) and the thumb.
track() {  # name colour
  draw "$1" 40 16 -fill "$2" -stroke none -draw "roundrectangle 0,5 39,10 3,3"
}
track slider_bk.png "$field_edge"
track slider_fore.png "$accent"
track slider_fore_disabled.png "#3A404B"
thumb() {  # name ring centre
  draw "$1" 16 16 -fill "$3" -stroke "$2" -strokewidth 3 -draw "circle 8,8 8,2.5"
}
thumb thumb.png "$accent" "#FFFFFF"
thumb thumb_hot.png "#FF6A90" "#FFFFFF"
thumb thumb_disabled.png "#3A404B" "#5C6370"

# Colour swatches: the control's own background colour shows through a
# rounded hole; the corners take the card's colour.
frame() {  # name w h radius ring
  convert -size "${2}x${3}" xc:"$card" \
    \( -size "${2}x${3}" xc:black -fill white -draw "roundrectangle 1,1 $(($2 - 2)),$(($3 - 2)) $4,$4" \) \
    -alpha off -compose CopyOpacity -composite -channel A -negate +channel \
    -fill none -stroke "$5" -strokewidth 1 -draw "roundrectangle 1.5,1.5 $(($2 - 2)).5,$(($3 - 2)).5 $4,$4" \
    -strip -define png:exclude-chunks=date,time "PNG32:$out/$1"
}
frame swatch.png 22 22 5 "#FFFFFF30"
frame swatch_hot.png 22 22 5 "#FFFFFFD0"
frame colour_button.png 40 28 6 "#FFFFFF40"
# Laid over a disabled swatch, under its frame.
draw swatch_veil.png 8 8 -fill "${card}C8" -stroke none -draw "rectangle 0,0 7,7"
