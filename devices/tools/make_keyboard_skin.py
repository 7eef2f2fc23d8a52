#!/usr/bin/env python3
"""Draws the keyboard page's pictures with ImageMagick and writes the key
layout of the page skin (XML/DeviceXml/keyboard_keys.xml): every key of a
full-size keyboard at its real place, in units of one key width. Run it again
after changing a colour, a size or a key; the outputs are committed."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SKIN = os.path.join(ROOT, "resources", "skin")
PICS = os.path.join(SKIN, "keyboard")

UNIT = 34          # pixels per key unit
GAP = 2            # pixels between a key's cell and its cap, each side
PAD_X, PAD_Y = 18, 16
ACCENT = "#FF2E63"
ACCENT2 = "#08D9D6"

# Blocks of the layout, in units from the left edge of the key area.
X0 = 1.25                  # main block (the M column sits left of it)
X1 = X0 + 15 + 0.25        # navigation block
X2 = X1 + 3 + 0.25         # number pad
ROWS = [0, 1.25, 2.25, 3.25, 4.25, 5.25]

# (logical key, legend, x, row, width, height)
KEYS = []


def row(r, x, items):
    """items: (key, legend, width) laid out left to right from x."""
    for key, legend, w in items:
        if key is not None:
            KEYS.append((key, legend, x, ROWS[r], w, 1))
        x += w


row(0, X0, [(0, "Esc", 1), (None, "", 1), (1, "F1", 1), (2, "F2", 1), (3, "F3", 1), (4, "F4", 1),
            (None, "", 0.5), (5, "F5", 1), (6, "F6", 1), (7, "F7", 1), (8, "F8", 1), (None, "", 0.5),
            (9, "F9", 1), (10, "F10", 1), (11, "F11", 1), (12, "F12", 1)])
row(0, X1, [(13, "PrtSc", 1), (14, "ScrLk", 1), (15, "Pause", 1)])
row(0, X2 + 3, [(16, "GM", 1)])
row(1, X0, [(21, "`", 1), (22, "1", 1), (23, "2", 1), (24, "3", 1), (25, "4", 1), (26, "5", 1), (27, "6", 1),
            (28, "7", 1), (29, "8", 1), (30, "9", 1), (31, "0", 1), (32, "-", 1), (33, "=", 1),
            (34, "Backspace", 2)])
row(1, X1, [(35, "Ins", 1), (36, "Home", 1), (37, "PgUp", 1)])
row(1, X2, [(38, "Num", 1), (39, "/", 1), (40, "*", 1), (41, "-", 1)])
row(2, X0, [(42, "Tab", 1.5), (43, "Q", 1), (44, "W", 1), (45, "E", 1), (46, "R", 1), (47, "T", 1), (48, "Y", 1),
            (49, "U", 1), (50, "I", 1), (51, "O", 1), (52, "P", 1), (53, "[", 1), (54, "]", 1), (55, "\\", 1.5)])
row(2, X1, [(56, "Del", 1), (57, "End", 1), (58, "PgDn", 1)])
row(2, X2, [(59, "7", 1), (60, "8", 1), (61, "9", 1)])
KEYS.append((119, "+", X2 + 3, ROWS[2], 1, 2))
row(3, X0, [(63, "Caps", 1.75), (64, "A", 1), (65, "S", 1), (66, "D", 1), (67, "F", 1), (68, "G", 1), (69, "H", 1),
            (70, "J", 1), (71, "K", 1), (72, "L", 1), (73, ";", 1), (74, "'", 1), (75, "Enter", 2.25)])
row(3, X2, [(76, "4", 1), (77, "5", 1), (78, "6", 1)])
row(4, X0, [(84, "Shift", 2.25), (85, "Z", 1), (86, "X", 1), (87, "C", 1), (88, "V", 1), (89, "B", 1),
            (90, "N", 1), (91, "M", 1), (92, ",", 1), (93, ".", 1), (94, "/", 1), (95, "Shift", 2.75)])
row(4, X1 + 1, [(96, "\u2191", 1)])
row(4, X2, [(97, "1", 1), (98, "2", 1), (99, "3", 1)])
KEYS.append((118, "Enter", X2 + 3, ROWS[4], 1, 2))
row(5, X0, [(105, "Ctrl", 1.25), (106, "Win", 1.25), (107, "Alt", 1.25), (108, "", 6.25), (109, "Alt", 1.25),
            (110, "Fn", 1.25), (111, "Menu", 1.25), (112, "Ctrl", 1.25)])
row(5, X1, [(113, "\u2190", 1), (114, "\u2193", 1), (115, "\u2192", 1)])
row(5, X2, [(116, "0", 2), (117, ".", 1)])
for m in range(5):
    KEYS.append((120 + m, "M%d" % (m + 1), 0, ROWS[1 + m], 1, 1))

AREA_W = round((X2 + 4) * UNIT)
AREA_H = round((ROWS[5] + 1) * UNIT)
CASE_W = AREA_W + 2 * PAD_X
CASE_H = AREA_H + 2 * PAD_Y


def magick(*args):
    """convert with the output last; no time stamps, so drawing again changes no file that stayed the same."""
    *ops, out = args
    subprocess.run(["convert", *ops, "-strip", "-define", "png:exclude-chunks=date,time", out], check=True)


def png(name):
    return "PNG32:" + os.path.join(PICS, name)


def draw_case():
    w, h = CASE_W, CASE_H
    with tempfile.TemporaryDirectory() as tmp:
        body = os.path.join(tmp, "body.png")
        magick("-size", "%dx%d" % (w, h), "gradient:#262A32-#17191E",
               "(", "-size", "%dx%d" % (w, h), "xc:none", "-fill", "white",
               "-draw", "roundrectangle 0,0 %d,%d 16,16" % (w - 1, h - 1), ")",
               "-compose", "CopyOpacity", "-composite", "PNG32:" + body)
        # The plate the keys sit on, a little below the rim.
        px0, py0 = PAD_X - 7, PAD_Y - 7
        px1, py1 = w - PAD_X + 6, h - PAD_Y + 6
        magick(body,
               "-fill", "none", "-stroke", "#353B47", "-strokewidth", "1",
               "-draw", "roundrectangle 0.5,0.5 %.1f,%.1f 16,16" % (w - 1.5, h - 1.5),
               "-stroke", "#454C5A", "-draw", "line 16,1 %d,1" % (w - 17),
               "-fill", "#101216", "-stroke", "#0A0B0E",
               "-draw", "roundrectangle %d,%d %d,%d 9,9" % (px0, py0, px1, py1),
               "-fill", "none", "-stroke", "#1F2329",
               "-draw", "line %d,%d %d,%d" % (px0 + 9, py1, px1 - 9, py1),
               png("kb_case.png"))


def draw_caps():
    def cap(name, top, bottom, border, highlight):
        with tempfile.TemporaryDirectory() as tmp:
            fill = os.path.join(tmp, "fill.png")
            magick("-size", "40x40", "gradient:%s-%s" % (top, bottom),
                   "(", "-size", "40x40", "xc:none", "-fill", "white", "-draw", "roundrectangle 0,0 39,39 6,6", ")",
                   "-compose", "CopyOpacity", "-composite", "PNG32:" + fill)
            magick(fill, "-fill", "none", "-stroke", border, "-strokewidth", "1",
                   "-draw", "roundrectangle 0.5,0.5 38.5,38.5 6,6",
                   "-stroke", highlight, "-draw", "line 6,1.5 33,1.5", png(name))
    cap("keycap_normal.png", "#363C48", "#262A32", "#434A59", "#4E5668")
    cap("keycap_hot.png", "#3E4553", "#2C3039", "#5E6779", "#5A6377")
    cap("keycap_pushed.png", "#22262D", "#1C1F25", "#3A404B", "#2A2F38")
    cap("keycap_disabled.png", "#24272E", "#1D2025", "#2E333C", "#2E333C")
    # The light a key shows: a bright edge and a faint wash over the cap.
    magick("-size", "40x40", "xc:none", "-fill", "#FFFFFF2E", "-stroke", "none",
           "-draw", "roundrectangle 1,1 38,38 6,6",
           "-fill", "none", "-stroke", "#FFFFFF", "-strokewidth", "2",
           "-draw", "roundrectangle 1,1 38,38 6,6", png("key_light.png"))
    # Changed from its default: a dot in the upper right corner.
    magick("-size", "40x40", "xc:none", "-fill", ACCENT2, "-stroke", "none", "-draw", "circle 32,8 32,5",
           png("key_set.png"))
    # Being edited: an accent frame.
    magick("-size", "40x40", "xc:none", "-fill", "none", "-stroke", ACCENT, "-strokewidth", "2",
           "-draw", "roundrectangle 1,1 38,38 6,6", png("key_unset.png"))


def draw_controls():
    # Feature tab: a raised tab with an accent bar while selected.
    magick("-size", "120x40", "xc:none", "-fill", "#20242B", "-draw", "roundrectangle 0,0 119,46 6,6",
           "-fill", ACCENT, "-draw", "rectangle 18,37 101,39", png("tab_selected.png"))
    magick("-size", "120x40", "xc:none", "-fill", "#1B1E24", "-draw", "roundrectangle 0,0 119,46 6,6",
           png("tab_hot.png"))
    # Segmented choice (polling rate, repeat delay).
    magick("-size", "80x32", "xc:none", "-fill", "#1E2228", "-stroke", "#343A45",
           "-draw", "roundrectangle 0.5,0.5 79.5,31.5 6,6", png("choice_normal.png"))
    magick("-size", "80x32", "xc:none", "-fill", "#262B33", "-stroke", "#4A5263",
           "-draw", "roundrectangle 0.5,0.5 79.5,31.5 6,6", png("choice_hot.png"))
    magick("-size", "80x32", "xc:none", "-fill", "%s33" % ACCENT, "-stroke", ACCENT,
           "-draw", "roundrectangle 0.5,0.5 79.5,31.5 6,6", png("choice_selected.png"))
    # On/off switch.
    magick("-size", "44x24", "xc:none", "-fill", "#2A2F38", "-draw", "roundrectangle 0,0 43,23 11,11",
           "-fill", "#8A909C", "-draw", "circle 12,12 12,4", png("switch_off.png"))
    magick("-size", "44x24", "xc:none", "-fill", ACCENT, "-draw", "roundrectangle 0,0 43,23 11,11",
           "-fill", "#FFFFFF", "-draw", "circle 31,12 31,4", png("switch_on.png"))
    # Slider: track, filled part and thumb.
    magick("-size", "200x6", "xc:none", "-fill", "#2A2F38", "-draw", "roundrectangle 0,0 199,5 3,3",
           png("slider_track.png"))
    magick("-size", "200x6", "xc:none", "-fill", ACCENT, "-draw", "roundrectangle 0,0 199,5 3,3",
           png("slider_fill.png"))
    magick("-size", "18x18", "xc:none", "-fill", "#FFFFFF", "-stroke", ACCENT, "-strokewidth", "3",
           "-draw", "circle 9,9 9,2", png("slider_thumb.png"))
    # Cards of the system page, the test field and the reset button.
    magick("-size", "40x40", "xc:none", "-fill", "#191C21", "-stroke", "#262A32",
           "-draw", "roundrectangle 0.5,0.5 39.5,39.5 8,8", png("card.png"))
    magick("-size", "40x40", "xc:none", "-fill", "#111317", "-stroke", "#343A45",
           "-draw", "roundrectangle 0.5,0.5 39.5,39.5 6,6", png("field.png"))
    magick("-size", "40x40", "xc:none", "-fill", "#111317", "-stroke", ACCENT2,
           "-draw", "roundrectangle 0.5,0.5 39.5,39.5 6,6", png("field_focused.png"))
    for state, fill, border in (("normal", "#262B33", "#3A404B"), ("hot", "#2E343E", "#5A6377"),
                                ("pushed", "#1E2228", "#3A404B")):
        magick("-size", "40x32", "xc:none", "-fill", fill, "-stroke", border,
               "-draw", "roundrectangle 0.5,0.5 39.5,31.5 6,6", png("button_%s.png" % state))


def key_xml(key, legend, x, y, w, h):
    left = PAD_X + round(x * UNIT) + GAP
    top = PAD_Y + round(y * UNIT) + GAP
    right = PAD_X + round((x + w) * UNIT) - GAP
    bottom = PAD_Y + round((y + h) * UNIT) - GAP
    legend = legend.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    font = "10" if len(legend) >= 4 else "9"
    valign = "valign=\"top\" textpadding=\"0,6,0,0\" " if h > 1 else ""
    return ('    <DeviceKeyButton name="key_%d" userdata="light_%d" float="true" pos="%d,%d,%d,%d" text="%s" '
            'font="%s" %stextcolor="#FFE6E9EE" disabledtextcolor="#FF5C6370" '
            'normalimage="file=\'keyboard/keycap_normal.png\' corner=\'7,7,7,7\'" '
            'hotimage="file=\'keyboard/keycap_hot.png\' corner=\'7,7,7,7\'" '
            'pushedimage="file=\'keyboard/keycap_pushed.png\' corner=\'7,7,7,7\'" '
            'disabledimage="file=\'keyboard/keycap_disabled.png\' corner=\'7,7,7,7\'" '
            'lightimage="file=\'keyboard/key_light.png\' corner=\'7,7,7,7\'" '
            'keysetimage="file=\'keyboard/key_set.png\' corner=\'12,12,12,12\'" '
            'keyunsetimage="file=\'keyboard/key_unset.png\' corner=\'7,7,7,7\'"/>\n'
            % (key, key, left, top, right, bottom, legend, font, valign))


def write_layout():
    path = os.path.join(SKIN, "XML", "DeviceXml", "keyboard_keys.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n')
        f.write("<!-- Written by devices/tools/make_keyboard_skin.py: the keyboard picture and its keys. -->\n")
        f.write('<SelectPanel name="keyboard_device_key_light" width="%d" height="%d" '
                'bkimage="file=\'keyboard/kb_case.png\'">\n' % (CASE_W, CASE_H))
        # The brand plate above the number pad.
        f.write('    <Label float="true" pos="%d,%d,%d,%d" text="ZELMORA" font="8" align="center" '
                'textcolor="#FF5C6370"/>\n'
                % (PAD_X + round(X2 * UNIT), PAD_Y + 4, PAD_X + round((X2 + 3) * UNIT) - GAP, PAD_Y + UNIT - 4))
        for k in sorted(KEYS, key=lambda k: (k[3], k[2])):
            f.write(key_xml(*k))
        f.write("</SelectPanel>\n")


def main():
    os.makedirs(PICS, exist_ok=True)
    keys = [k[0] for k in KEYS]
    assert len(keys) == len(set(keys)), "a key is placed twice"
    draw_case()
    # The case is the page's largest picture: stored without row filters, it
    # decodes faster at every start.
    subprocess.run([sys.executable, os.path.join(ROOT, "shell", "tools", "unfilter_png.py"),
                    os.path.join(PICS, "kb_case.png")], check=True)
    draw_caps()
    draw_controls()
    write_layout()
    print("keyboard skin written: %d keys, case %dx%d" % (len(KEYS), CASE_W, CASE_H))


if __name__ == "__main__":
    main()
