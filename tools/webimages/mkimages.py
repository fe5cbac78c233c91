#!/usr/bin/env python3
"""Draws the web user interface's images into OUT (a folder of the build):

  OUT/style/<N>/img/<name>   every image the pages name under "/style/<N>/img/", drawn in the
                             colours of page style N (0 light, 1 dark, 2 high contrast)
  OUT/style/icons<N>/<name>  the icon grid pictures of icon set N
  OUT/style/bg/bg1..6.jpg    the built-in backgrounds

Icons are line drawings written here as SVG and rasterised with rsvg-convert; the sprites, GIFs,
flags and backgrounds are put together with Pillow. Nothing is fetched.

Usage: mkimages.py OUT
"""
import io
import math
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFilter

# ---- Colours ----------------------------------------------------------------------------------

# Per page style: line colour, accent, the panel the GIFs are matted on, and the state colours.
STYLES = {
    "0": dict(fg="#1f3a4d", ac="#0b72b9", panel="#ffffff", ok="#1e9e4a", warn="#e0a100", alarm="#d0342c",
              off="#8a99a6", ok_dim="#a9cdb5"),
    "1": dict(fg="#dce8f0", ac="#4cb3f5", panel="#1c2a36", ok="#3ccf6e", warn="#f2c230", alarm="#ff5a4f",
              off="#7d8d99", ok_dim="#2f5a40"),
    "2": dict(fg="#000000", ac="#0037b3", panel="#ffffff", ok="#006b1f", warn="#b36b00", alarm="#c00000",
              off="#555555", ok_dim="#9ab8a3"),
}
# Icon sets of the icon grid: each draws on its own tile, so it reads on any page style.
ICON_SETS = {
    "0": dict(tile="#e8f3fb", edge="#b9d8ee", fg="#1f3a4d", ac="#0b72b9", badge="#0b72b9", badge_fg="#ffffff",
              shape="circle"),
    "1": dict(tile="#0b72b9", edge="#0b72b9", fg="#ffffff", ac="#bfe6ff", badge="#ffffff", badge_fg="#0b72b9",
              shape="square"),
    "2": dict(tile="#ffe600", edge="#000000", fg="#000000", ac="#000000", badge="#000000", badge_fg="#ffe600",
              shape="square"),
}

# ---- Pictograms -------------------------------------------------------------------------------
# Each is SVG in a 48x48 box; {fg} is the line colour, {ac} the accent. Lines are 3 units wide.


def gear(cx, cy, r_out, r_in, teeth, hole):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = r_out if i % 4 in (1, 2) else r_in
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return (f'<polygon points="{" ".join(pts)}" stroke="{{fg}}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{hole}" stroke="{{ac}}"/>')


BELL = ('<path d="M24 7c-6.6 0-11 4.8-11 11.5v8.5l-4 6.5h30l-4-6.5v-8.5C35 11.8 30.6 7 24 7z" stroke="{fg}"/>'
        '<path d="M19.5 38a4.5 4.5 0 0 0 9 0" stroke="{ac}"/>')
FLASK = ('<path d="M18 7h12M20.5 7v13L10.5 37a3 3 0 0 0 2.6 4.5h21.8a3 3 0 0 0 2.6-4.5L27.5 20V7" stroke="{fg}"/>'
         '<path d="M14.5 30h19" stroke="{ac}"/>')
DROP = '<path d="M24 6c6.5 9 11.5 15.5 11.5 22a11.5 11.5 0 0 1-23 0C12.5 21.5 17.5 15 24 6z" stroke="{fg}"/>'
POWER = ('<path d="M24 8v15" stroke="{ac}"/>'
         '<path d="M15.5 13.5a14 14 0 1 0 17 0" stroke="{fg}"/>')

PICTOGRAMS = {
    "graph": '<path d="M8 7v33h33" stroke="{fg}"/><path d="M14 31l7-9 6 5 12-15" stroke="{ac}"/>'
             '<circle cx="21" cy="22" r="1.5" fill="{ac}" stroke="{ac}"/><circle cx="27" cy="27" r="1.5" '
             'fill="{ac}" stroke="{ac}"/>',
    "al": BELL + '<path d="M6 14a19 19 0 0 1 4-7M42 14a19 19 0 0 0-4-7" stroke="{ac}"/>',
    "serv": '<path d="M9 11h30a3 3 0 0 1 3 3v17a3 3 0 0 1-3 3H22l-8 7v-7H9a3 3 0 0 1-3-3V14a3 3 0 0 1 3-3z" '
            'stroke="{fg}"/><path d="M14 19h20M14 26h13" stroke="{ac}"/>',
    "log": '<rect x="10" y="8" width="28" height="34" rx="3" stroke="{fg}"/><path d="M17 5h14v6H17z" stroke="{fg}"/>'
           '<path d="M16 20h3M23 20h9M16 27h3M23 27h9M16 34h3M23 34h9" stroke="{ac}"/>',
    "usr": '<circle cx="24" cy="16" r="8" stroke="{fg}"/><path d="M9 42c0-9 6.5-14 15-14s15 5 15 14" stroke="{fg}"/>'
           '<path d="M19 33l5 5 5-5" stroke="{ac}"/>',
    "net": '<circle cx="24" cy="24" r="17" stroke="{fg}"/><ellipse cx="24" cy="24" rx="7.5" ry="17" stroke="{ac}"/>'
           '<path d="M7.5 18h33M7.5 30h33" stroke="{ac}"/>',
    "opt": '<path d="M8 13h32M8 24h32M8 35h32" stroke="{fg}"/><circle cx="16" cy="13" r="4" fill="{{bg}}" '
           'stroke="{ac}"/><circle cx="31" cy="24" r="4" fill="{{bg}}" stroke="{ac}"/><circle cx="21" cy="35" '
           'r="4" fill="{{bg}}" stroke="{ac}"/>',
    "pump": '<circle cx="22" cy="26" r="13" stroke="{fg}"/><path d="M22 13h19v7" stroke="{fg}"/>'
            '<path d="M17 19l11 7-11 7z" stroke="{ac}"/><path d="M9 42h26" stroke="{fg}"/>',
    "flock": '<path d="M19 6h10v5l4 5v23a3 3 0 0 1-3 3H18a3 3 0 0 1-3-3V16l4-5z" stroke="{fg}"/>'
             '<path d="M15 24h18" stroke="{fg}"/><path d="M24 28c2.2 3 3.5 4.7 3.5 6.3a3.5 3.5 0 0 1-7 0c0-1.6 '
             '1.3-3.3 3.5-6.3z" stroke="{ac}"/>',
    "btc": '<path d="M8 10v27a4 4 0 0 0 4 4h24a4 4 0 0 0 4-4V10" stroke="{fg}"/>'
           '<path d="M8 24c4-3 8-3 12 0s8 3 12 0 6-2 8-1" stroke="{ac}"/><path d="M14 31h4M14 36h4" stroke="{fg}"/>',
    "backwash": '<path d="M37 19A14 14 0 0 0 11.5 16" stroke="{fg}"/><path d="M11 29a14 14 0 0 0 25.5 3" '
                'stroke="{fg}"/><path d="M37 9v10H27M11 39V29h10" stroke="{ac}"/>',
    "in1234": '<rect x="6" y="10" width="36" height="28" rx="3" stroke="{fg}"/>'
              '<circle cx="14" cy="24" r="2.5" stroke="{ac}"/><circle cx="21" cy="24" r="2.5" stroke="{ac}"/>'
              '<circle cx="28" cy="24" r="2.5" stroke="{ac}"/><circle cx="35" cy="24" r="2.5" stroke="{ac}"/>'
              '<path d="M14 4v6M21 4v6M28 4v6M35 4v6" stroke="{fg}"/>',
    "heater": '<path d="M24 5c2 7 11 11 11 22a11 11 0 0 1-22 0c0-6 3-9 5-12 1 4 2 6 4 7 0-7 0-12 2-17z" '
              'stroke="{fg}"/><path d="M24 42a5 5 0 0 1-5-5c0-3 2-5 5-9 3 4 5 6 5 9a5 5 0 0 1-5 5z" stroke="{ac}"/>',
    "solar": '<circle cx="24" cy="24" r="8" stroke="{ac}"/><path d="M24 5v5M24 38v5M5 24h5M38 24h5M10.6 10.6l3.5 '
             '3.5M33.9 33.9l3.5 3.5M10.6 37.4l3.5-3.5M33.9 14.1l3.5-3.5" stroke="{fg}"/>',
    "xxx": '<rect x="7" y="7" width="34" height="34" rx="6" stroke="{fg}"/><circle cx="15.5" cy="24" r="2" '
           'fill="{ac}" stroke="{ac}"/><circle cx="24" cy="24" r="2" fill="{ac}" stroke="{ac}"/><circle cx="32.5" '
           'cy="24" r="2" fill="{ac}" stroke="{ac}"/>',
    "salt": '<path d="M24 6l15 8.5v17L24 40 9 31.5v-17z" stroke="{fg}"/><path d="M9 14.5L24 23l15-8.5M24 23v17" '
            'stroke="{ac}"/>',
    "test": '<rect x="9" y="8" width="30" height="34" rx="3" stroke="{fg}"/><path d="M18 5h12v6H18z" stroke="{fg}"/>'
            '<path d="M16 26l6 6 10-12" stroke="{ac}"/>',
    "icon_01": '<path d="M24 6l5.3 11.4 12.5 1.3-9.4 8.4 2.7 12.3L24 33.2l-11.1 6.2 2.7-12.3-9.4-8.4 12.5-1.3z" '
               'stroke="{fg}"/><circle cx="24" cy="24" r="3" stroke="{ac}"/>',
    # Enumeration options.
    "on": POWER,
    "off": '<path d="M24 8v15" stroke="{fg}"/><path d="M15.5 13.5a14 14 0 1 0 17 0" stroke="{fg}"/>'
           '<path d="M9 39L39 9" stroke="{ac}"/>',
    "auto": '<path d="M38 20A15 15 0 0 0 10 17" stroke="{fg}"/><path d="M10 28a15 15 0 0 0 28 3" stroke="{fg}"/>'
            '<path d="M38 10v10H28M10 38V28h10" stroke="{fg}"/><path d="M19.5 30l4.5-12 4.5 12M21 26h6" '
            'stroke="{ac}"/>',
    "eco": '<path d="M11 37C9 20 20 9 39 9c1 19-10 30-26 28" stroke="{fg}"/><path d="M11 37L29 19" stroke="{ac}"/>',
    "normal": '<path d="M7 34a17 17 0 0 1 34 0" stroke="{fg}"/><path d="M24 34V19" stroke="{ac}"/>'
              '<circle cx="24" cy="34" r="2.5" fill="{ac}" stroke="{ac}"/>',
    "high": '<path d="M7 34a17 17 0 0 1 34 0" stroke="{fg}"/><path d="M24 34l11-9" stroke="{ac}"/>'
            '<circle cx="24" cy="34" r="2.5" fill="{ac}" stroke="{ac}"/>',
    "bg1": '<rect x="6" y="9" width="36" height="30" rx="3" stroke="{fg}"/><path d="M6 30c6-4 12-4 18 0s12 4 18 0" '
           'stroke="{ac}"/><circle cx="33" cy="18" r="3" stroke="{ac}"/>',
    "bgu": '<rect x="6" y="9" width="36" height="30" rx="3" stroke="{fg}"/><path d="M6 33l10-10 8 8 5-5 13 12" '
           'stroke="{fg}"/><path d="M31 14v10M26 19h10" stroke="{ac}"/>',
    "btn_back": '<path d="M20 12L8 24l12 12" stroke="{ac}"/><path d="M8 24h22a10 10 0 0 1 0 20h-4" stroke="{fg}"/>',
    "popup_icon": '<circle cx="24" cy="24" r="18" stroke="{ac}"/><path d="M24 21v13" stroke="{fg}"/>'
                  '<circle cx="24" cy="14.5" r="1.5" fill="{fg}" stroke="{fg}"/>',
    # The hotkeys of the window.
    "hotkey_menu": '<rect x="8" y="8" width="13" height="13" rx="2.5" stroke="{fg}"/><rect x="27" y="8" width="13" '
                   'height="13" rx="2.5" stroke="{fg}"/><rect x="8" y="27" width="13" height="13" rx="2.5" '
                   'stroke="{fg}"/><rect x="27" y="27" width="13" height="13" rx="2.5" stroke="{ac}"/>',
    "hotkey_esc": '<path d="M19 11L8 22l11 11" stroke="{fg}"/><path d="M8 22h20a11 11 0 0 1 0 22h-3" stroke="{fg}"/>',
    "hotkey_home": '<path d="M6 23L24 8l18 15" stroke="{fg}"/><path d="M11 19v21h26V19" stroke="{fg}"/>'
                   '<path d="M20 40V29h8v11" stroke="{ac}"/>',
    "hotkey_help": '<circle cx="24" cy="24" r="18" stroke="{fg}"/><path d="M18.5 19a5.5 5.5 0 1 1 7.5 5.1c-1.3.6-2 '
                   '1.6-2 2.9v1.5" stroke="{ac}"/><circle cx="24" cy="34.5" r="1" fill="{ac}" stroke="{ac}"/>',
    "hotkey_mode": '<rect x="5" y="14" width="38" height="20" rx="10" stroke="{fg}"/><circle cx="33" cy="24" r="5.5" '
                   'fill="{ac}" stroke="{ac}"/><path d="M12 24h8" stroke="{fg}"/>',
    "mode_sessions": '<rect x="5" y="9" width="26" height="19" rx="2" stroke="{fg}"/><path d="M13 34h10M18 28v6" '
                     'stroke="{fg}"/><rect x="31" y="17" width="12" height="22" rx="2" stroke="{ac}"/>'
                     '<path d="M35 34h4" stroke="{ac}"/>',
}

# Icon grid names made of a pictogram and a badge text.
MEASURES = {"ph": "pH", "cl": "Cl", "mv": "mV", "t": "°C", "o2": "O₂"}
COMPOSED = {"cfg-al": ("cfg", "al")}
for key, text in MEASURES.items():
    COMPOSED[f"cfg-{key}"] = ("cfg", text)
    COMPOSED[f"cal-{key}"] = ("cal", text)
    COMPOSED[f"hdos-{key}"] = ("hdos", text)
COMPOSED["cfg-dev"] = ("cfg", "dev")
COMPOSED["cfg-serv"] = ("cfg", "serv")
for n in range(1, 11):
    COMPOSED[f"uni-{n}"] = ("uni", str(n))

SMALL_GEAR = gear(33, 33, 11, 8.5, 8, 3.5)


def composed_svg(kind, text):
    """The pictogram of a composed name, drawn in the upper left, with a badge."""
    if kind == "cfg" and text == "al":
        return ('<g transform="translate(-4 -3) scale(0.8)">' + BELL + '</g>' + SMALL_GEAR, None)
    if kind == "cfg" and text == "dev":
        return ('<rect x="5" y="8" width="26" height="19" rx="2" stroke="{fg}"/><path d="M12 33h12M18 27v6" '
                'stroke="{fg}"/>' + SMALL_GEAR, None)
    if kind == "cfg" and text == "serv":
        return ('<path d="M7 8h22a3 3 0 0 1 3 3v9M7 8a3 3 0 0 0-3 3v12a3 3 0 0 0 3 3h3v6l6-6h4" stroke="{fg}"/>'
                + SMALL_GEAR, None)
    if kind == "cfg":
        return (gear(20, 20, 15, 11.5, 10, 5), text)
    if kind == "cal":
        return ('<g transform="translate(-3 -2) scale(0.85)">' + FLASK + '</g>', text)
    if kind == "hdos":
        return ('<path d="M16 4h8M20 4v10" stroke="{fg}"/><path d="M20 17c4.5 6.5 8 10.5 8 15a8 8 0 0 1-16 0c0-4.5 '
                '3.5-8.5 8-15z" stroke="{fg}"/><path d="M17 32a3 3 0 0 0 3 3" stroke="{ac}"/>', text)
    if kind == "uni":
        return ('<rect x="5" y="5" width="30" height="30" rx="7" stroke="{fg}"/><circle cx="15" cy="20" r="2.5" '
                'stroke="{ac}"/><circle cx="25" cy="20" r="2.5" stroke="{ac}"/>', text)
    raise KeyError(kind)


def svg_doc(body, size, fg, ac, bg="none", tile=None, badge=None):
    tile_svg = ""
    if tile:
        if tile["shape"] == "circle":
            tile_svg = (f'<circle cx="24" cy="24" r="23" fill="{tile["tile"]}" stroke="{tile["edge"]}" '
                        f'stroke-width="1"/>')
        else:
            tile_svg = (f'<rect x="1" y="1" width="46" height="46" rx="10" fill="{tile["tile"]}" '
                        f'stroke="{tile["edge"]}" stroke-width="1.5"/>')
    inner = body.replace("{{bg}}", bg).replace("{fg}", fg).replace("{ac}", ac)
    art = (f'<g fill="none" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">{inner}</g>')
    if tile:
        # The pictogram sits inside the tile; the badge stays full size on the tile's corner.
        art = f'<g transform="translate(24 24) scale(0.72) translate(-24 -24)">{art}</g>'
        if badge:
            art += f'<g transform="translate(1.5 1.5)">{badge}</g>'
    elif badge:
        art += badge
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 48 48">'
            f'{tile_svg}{art}</svg>')


def badge_svg(text, fill, color):
    width = 9 + 6.2 * len(text)
    x = 45 - width
    return (f'<rect x="{x:.1f}" y="29" width="{width:.1f}" height="17" rx="8.5" fill="{fill}"/>'
            f'<text x="{x + width / 2:.1f}" y="42" text-anchor="middle" font-family="DejaVu Sans, sans-serif" '
            f'font-weight="bold" font-size="12" fill="{color}">{text}</text>')


def rasterise(svg, size):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg)
        path = f.name
    try:
        png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), path],
                             check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    return Image.open(io.BytesIO(png)).convert("RGBA")


def pictogram(name, size, fg, ac, bg="none", tile=None, badge_colours=None):
    if name in PICTOGRAMS:
        body, text = PICTOGRAMS[name], None
    else:
        body, text = composed_svg(*COMPOSED[name])
    badge = badge_svg(text, *(badge_colours or (ac, "#ffffff"))) if text else None
    return rasterise(svg_doc(body, size, fg, ac, bg, tile, badge), size)


# ---- Flags ------------------------------------------------------------------------------------

def flag(code):
    w, h, s = 72, 48, 4  # drawn four times as large, then reduced, for smooth edges
    img = Image.new("RGBA", (w * s, h * s))
    d = ImageDraw.Draw(img)
    W, H = w * s, h * s

    def hbands(*colours, weights=None):
        weights = weights or [1] * len(colours)
        y = 0
        for c, wt in zip(colours, weights):
            y2 = y + H * wt / sum(weights)
            d.rectangle([0, y, W, y2], fill=c)
            y = y2

    def vbands(*colours, weights=None):
        weights = weights or [1] * len(colours)
        x = 0
        for c, wt in zip(colours, weights):
            x2 = x + W * wt / sum(weights)
            d.rectangle([x, 0, x2, H], fill=c)
            x = x2

    def nordic(field, cross, inner=None):
        d.rectangle([0, 0, W, H], fill=field)
        t = H / 5
        d.rectangle([W * 0.30, 0, W * 0.30 + t, H], fill=cross)
        d.rectangle([0, H / 2 - t / 2, W, H / 2 + t / 2], fill=cross)

    if code == "deu":
        hbands("#000000", "#dd0000", "#ffce00")
    elif code == "fra":
        vbands("#0055a4", "#ffffff", "#ef4135")
    elif code == "ita":
        vbands("#009246", "#ffffff", "#ce2b37")
    elif code == "esp":
        hbands("#aa151b", "#f1bf00", "#aa151b", weights=[1, 2, 1])
    elif code == "rus":
        hbands("#ffffff", "#0039a6", "#d52b1e")
    elif code == "pol":
        hbands("#ffffff", "#dc143c")
    elif code == "vla":
        hbands("#ae1c28", "#ffffff", "#21468b")
    elif code == "svk":
        hbands("#ffffff", "#0b4ea2", "#ee1c25")
        d.rounded_rectangle([W * 0.16, H * 0.2, W * 0.40, H * 0.8], radius=W * 0.06, fill="#ee1c25",
                            outline="#ffffff", width=2 * s)
        d.rectangle([W * 0.27, H * 0.3, W * 0.29, H * 0.66], fill="#ffffff")
        d.rectangle([W * 0.22, H * 0.38, W * 0.34, H * 0.42], fill="#ffffff")
    elif code == "lat":
        hbands("#9e3039", "#ffffff", "#9e3039", weights=[2, 1, 2])
    elif code == "hun":
        hbands("#ce2939", "#ffffff", "#477050")
    elif code == "cro":
        hbands("#ff0000", "#ffffff", "#171796")
        cx, top, cw = W / 2, H * 0.28, W * 0.2
        cell = cw / 4
        for r in range(4):
            for c in range(4):
                colour = "#ff0000" if (r + c) % 2 == 0 else "#ffffff"
                d.rectangle([cx - cw / 2 + c * cell, top + r * cell, cx - cw / 2 + (c + 1) * cell,
                             top + (r + 1) * cell], fill=colour)
        d.rectangle([cx - cw / 2, top, cx + cw / 2, top + cw], outline="#171796", width=s)
    elif code == "lit":
        hbands("#fdb913", "#006a44", "#c1272d")
    elif code == "por":
        vbands("#006600", "#ff0000", weights=[2, 3])
        r = H * 0.22
        d.ellipse([W * 0.4 - r, H / 2 - r, W * 0.4 + r, H / 2 + r], outline="#ffe000", width=3 * s)
        d.rectangle([W * 0.4 - r * 0.45, H / 2 - r * 0.5, W * 0.4 + r * 0.45, H / 2 + r * 0.55], fill="#ffffff",
                    outline="#ff0000", width=2 * s)
    elif code == "dan":
        nordic("#c8102e", "#ffffff")
    elif code == "swe":
        nordic("#006aa7", "#fecc00")
    elif code == "gre":
        stripes = 9
        for i in range(stripes):
            d.rectangle([0, H * i / stripes, W, H * (i + 1) / stripes], fill="#0d5eaf" if i % 2 == 0 else "#ffffff")
        c = H * 5 / stripes
        d.rectangle([0, 0, c, c], fill="#0d5eaf")
        t = H / stripes
        d.rectangle([c / 2 - t / 2, 0, c / 2 + t / 2, c], fill="#ffffff")
        d.rectangle([0, c / 2 - t / 2, c, c / 2 + t / 2], fill="#ffffff")
    elif code == "eng":
        d.rectangle([0, 0, W, H], fill="#012169")
        for a, b in (((0, 0), (W, H)), ((0, H), (W, 0))):
            d.line([a, b], fill="#ffffff", width=int(H * 0.2))
            d.line([a, b], fill="#c8102e", width=int(H * 0.07))
        d.rectangle([W / 2 - H * 0.17, 0, W / 2 + H * 0.17, H], fill="#ffffff")
        d.rectangle([0, H / 2 - H * 0.17, W, H / 2 + H * 0.17], fill="#ffffff")
        d.rectangle([W / 2 - H * 0.1, 0, W / 2 + H * 0.1, H], fill="#c8102e")
        d.rectangle([0, H / 2 - H * 0.1, W, H / 2 + H * 0.1], fill="#c8102e")
    else:
        raise KeyError(code)
    img = img.resize((w, h), Image.LANCZOS)
    # A thin frame keeps white stripes visible on a white page, and rounded corners.
    mask = Image.new("L", (w * s, h * s))
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=5 * s, fill=255)
    img.putalpha(mask.resize((w, h), Image.LANCZOS))
    frame = Image.new("RGBA", (w * s, h * s))
    ImageDraw.Draw(frame).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=5 * s, outline=(0, 0, 0, 70),
                                             width=s * 2)
    return Image.alpha_composite(img, frame.resize((w, h), Image.LANCZOS))


# ---- Sprites ----------------------------------------------------------------------------------
# Frames stacked downwards; the pages step them by 30 or 60 CSS pixels and show them at that size,
# so they are drawn at twice that for sharp panels and phones.

def sprite(frames, step):
    px = step * 2
    img = Image.new("RGBA", (px, px * len(frames)))
    for i, f in enumerate(frames):
        img.alpha_composite(f.resize((px, px), Image.LANCZOS), (0, i * px))
    return img


def circle_frame(colour, inner, fg, size=96):
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 48 48">'
           f'<circle cx="24" cy="24" r="20" fill="{colour}"/>'
           f'<g fill="none" stroke="{fg}" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round">'
           f'{inner}</g></svg>')
    return rasterise(svg, size)


def led_frame(colour, glow, size=96):
    halo = f'<circle cx="24" cy="24" r="17" fill="{colour}" opacity="0.25"/>' if glow else ""
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 48 48">{halo}'
           f'<circle cx="24" cy="24" r="11" fill="{colour}"/>'
           f'<circle cx="20.5" cy="20.5" r="3.5" fill="#ffffff" opacity="0.45"/></svg>')
    return rasterise(svg, size)


GLYPH_POWER = '<path d="M24 13v10"/><path d="M18 16.5a10 10 0 1 0 12 0"/>'
GLYPH_AUTO = '<path d="M18.5 32L24 16l5.5 16M20.5 27h7"/>'
GLYPH_TIMER = '<circle cx="24" cy="24" r="10"/><path d="M24 18v6l4 3"/>'
GLYPH_HAND = '<path d="M17 27v-8M21 25V14M25 25V15M29 26v-7M17 27c0 5 3 8 7 8s8-3 8-8v-4"/>'
GLYPH_EXT = '<path d="M20 28l8-8M21 19h8v8"/><path d="M28 30v3H15V20h3"/>'
GLYPH_X = '<path d="M18 18l12 12M30 18L18 30"/>'
GLYPH_CHECK = '<path d="M16 24.5l5.5 5.5L32 19"/>'
GLYPH_BANG = '<path d="M24 15v11"/><circle cx="24" cy="32" r="0.8"/>'


def opmode_sprite(c):
    # The operating-mode button: one frame per state bit (on, off, then spare states).
    frames = [circle_frame(c["ok"], GLYPH_POWER, "#ffffff"), circle_frame(c["off"], GLYPH_POWER, "#ffffff"),
              circle_frame(c["ac"], GLYPH_AUTO, "#ffffff"), circle_frame(c["warn"], GLYPH_HAND, "#ffffff"),
              circle_frame(c["alarm"], GLYPH_X, "#ffffff")]
    return sprite([frames[i % len(frames)] for i in range(25)], 60)


def mode_out_sprite(c):
    # An add-on output's mode: automatic, on, off, then timer, manual and external.
    return sprite([circle_frame(c["ac"], GLYPH_AUTO, "#ffffff"), circle_frame(c["ok"], GLYPH_POWER, "#ffffff"),
                   circle_frame(c["off"], GLYPH_POWER, "#ffffff"), circle_frame(c["ac"], GLYPH_TIMER, "#ffffff"),
                   circle_frame(c["warn"], GLYPH_HAND, "#ffffff"), circle_frame(c["ac"], GLYPH_EXT, "#ffffff")], 30)


def sessions_sprite(c):
    return sprite([pictogram("mode_sessions", 96, c["fg"], c["ac"])], 30)


def addon_led_sprite(c):
    # Green lit, green dark, yellow, red.
    return sprite([led_frame(c["ok"], True), led_frame(c["ok_dim"], False), led_frame(c["warn"], True),
                   led_frame(c["alarm"], True)], 30)


def dos_status_sprite(c):
    # The pump's on/off option: dosing (a pump head with a drop), not dosing.
    def frame(colour, dosing):
        drop = (f'<path d="M36 27c2.5 3.5 4 5.3 4 7.3a4 4 0 0 1-8 0c0-2 1.5-3.8 4-7.3z" fill="{colour}" '
                f'stroke="none"/>' if dosing else "")
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 48 48">'
               f'<g fill="none" stroke="{colour}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">'
               f'<circle cx="19" cy="22" r="12"/><path d="M14 16l10 6-10 6z" fill="{colour}"/>'
               f'<path d="M19 10h17v9"/></g>{drop}</svg>')
        return rasterise(svg, 96)
    return sprite([frame(c["ac"], True), frame(c["off"], False)], 30)


def level_sprite(c):
    # The canister: full, low (warning), empty (alarm).
    def frame(colour, level):
        top = 38 - 26 * level
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 48 48">'
               f'<rect x="13" y="{top:.1f}" width="22" height="{38 - top + 3:.1f}" rx="2" fill="{colour}"/>'
               f'<g fill="none" stroke="{c["fg"]}" stroke-width="3" stroke-linejoin="round" stroke-linecap="round">'
               f'<path d="M20 5h8v4h5a3 3 0 0 1 3 3v28a3 3 0 0 1-3 3H15a3 3 0 0 1-3-3V12a3 3 0 0 1 3-3h5z"/>'
               f'</g></svg>')
        return rasterise(svg, 96)
    return sprite([frame(c["ok"], 0.85), frame(c["warn"], 0.35), frame(c["alarm"], 0.0)], 30)


def sign(kind, c):
    if kind == "info":
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 48 48">'
               f'<circle cx="24" cy="24" r="20" fill="{c["ac"]}"/><path d="M24 21v13" stroke="#fff" '
               f'stroke-width="4" stroke-linecap="round"/><circle cx="24" cy="14" r="2.6" fill="#fff"/></svg>')
    else:
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 48 48">'
               f'<path d="M24 5L44 41H4z" fill="{c["warn"]}" stroke="{c["warn"]}" stroke-width="4" '
               f'stroke-linejoin="round"/><path d="M24 17v12" stroke="#000" stroke-width="4" '
               f'stroke-linecap="round"/><circle cx="24" cy="35" r="2.4" fill="#000"/></svg>')
    return rasterise(svg, 96)


def save_gif(img, path, panel):
    """GIF has one transparent colour only: matte the antialiased edges on the panel colour."""
    base = Image.new("RGBA", img.size, panel)
    base.alpha_composite(img)
    rgb = base.convert("RGB")
    pal = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    alpha = img.getchannel("A")
    pal.putpalette(pal.getpalette()[:255 * 3] + [0, 0, 0])
    px = pal.load()
    al = alpha.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            if al[x, y] < 24:
                px[x, y] = 255
    pal.save(path, transparency=255, optimize=False)


# ---- Backgrounds ------------------------------------------------------------------------------

BACKGROUNDS = [
    # (top colour, bottom colour, ripple colour, kind)
    ("#d7eef8", "#6fb7d9", "#ffffff", "waves"),
    ("#0b3550", "#052033", "#5fc3f0", "waves"),
    ("#bfe9e4", "#3c9f9b", "#ffffff", "caustics"),
    ("#10263a", "#02101c", "#3c8fc0", "caustics"),
    ("#eef5f9", "#c7dbe7", "#8fb9d3", "lines"),
    ("#1b4e6b", "#7cc3d6", "#ffffff", "sunlit"),
]


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def hex_rgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def background(top, bottom, ripple, kind, seed, w=1600, h=960):
    top, bottom, ripple = hex_rgb(top), hex_rgb(bottom), hex_rgb(ripple)
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=mix(top, bottom, y / (h - 1)))
    rnd = random.Random(seed)
    layer = Image.new("L", (w, h))
    ld = ImageDraw.Draw(layer)
    if kind == "waves":
        for i in range(14):
            y0 = h * (0.25 + 0.75 * i / 14)
            amp, period, phase = rnd.uniform(8, 22), rnd.uniform(300, 700), rnd.uniform(0, 6.3)
            pts = [(x, y0 + amp * math.sin(x / period * 6.283 + phase)) for x in range(0, w + 20, 20)]
            ld.line(pts, fill=rnd.randint(30, 70), width=rnd.randint(2, 5))
        layer = layer.filter(ImageFilter.GaussianBlur(3))
    elif kind == "caustics":
        for _ in range(260):
            x, y, r = rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(30, 110)
            ld.ellipse([x - r, y - r * 0.7, x + r, y + r * 0.7], outline=rnd.randint(25, 60), width=rnd.randint(2, 4))
        layer = layer.filter(ImageFilter.GaussianBlur(4))
    elif kind == "lines":
        for i in range(40):
            y0 = h * i / 40
            pts = [(x, y0 + 10 * math.sin(x / 260 + i * 0.4)) for x in range(0, w + 20, 20)]
            ld.line(pts, fill=45, width=2)
        layer = layer.filter(ImageFilter.GaussianBlur(1.5))
    elif kind == "sunlit":
        for _ in range(18):
            x = rnd.uniform(-200, w)
            ld.polygon([(x, 0), (x + rnd.uniform(40, 120), 0), (x + rnd.uniform(200, 500), h),
                        (x + rnd.uniform(100, 300), h)], fill=rnd.randint(15, 40))
        layer = layer.filter(ImageFilter.GaussianBlur(25))
    img = Image.composite(Image.new("RGB", (w, h), ripple), img, layer)
    return img


# ---- Names ------------------------------------------------------------------------------------

ICON_GRID = sorted(set(list(COMPOSED) + ["graph", "al", "serv", "log", "usr", "net", "opt", "pump", "flock", "btc",
                                         "backwash", "in1234", "heater", "solar", "xxx", "salt", "test"]))
FLAGS = ["cro", "dan", "deu", "eng", "esp", "fra", "gre", "hun", "ita", "lat", "lit", "pol", "por", "rus", "svk",
         "swe", "vla"]
PLAIN = ["hotkey_menu", "hotkey_esc", "hotkey_home", "hotkey_help", "hotkey_mode", "on", "off", "auto", "eco", "normal", "high", "bg1", "bgu", "btn_back", "popup_icon", "icon_01"]


def style_images(c):
    """name -> image for one page style folder."""
    out = {}
    for name in ICON_GRID + PLAIN:
        out[name + ".png"] = pictogram(name, 96, c["fg"], c["ac"], bg=c["panel"])
    for code in FLAGS:
        out[f"flag_{code}.png"] = flag(code)
    out["pixel.png"] = Image.new("RGBA", (1, 1))
    out["opmode_1.png"] = opmode_sprite(c)
    out["mode_out.png"] = mode_out_sprite(c)
    out["mode_sessions.png"] = sessions_sprite(c)
    out["addon_led.gif"] = addon_led_sprite(c)
    out["dos_status.gif"] = dos_status_sprite(c)
    out["level_icon.gif"] = level_sprite(c)
    out["info.gif"] = sign("info", c).resize((48, 48), Image.LANCZOS)
    out["warning.gif"] = sign("warning", c).resize((48, 48), Image.LANCZOS)
    return out


def write(img, path, panel):
    if path.endswith(".gif"):
        save_gif(img, path, panel)
    else:
        img.save(path, optimize=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    for n, c in STYLES.items():
        folder = os.path.join(out, "style", n, "img")
        os.makedirs(folder, exist_ok=True)
        for name, img in style_images(c).items():
            write(img, os.path.join(folder, name), c["panel"])
    for n, s in ICON_SETS.items():
        folder = os.path.join(out, "style", f"icons{n}")
        os.makedirs(folder, exist_ok=True)
        for name in ICON_GRID + ["icon_01"]:
            img = pictogram(name, 128, s["fg"], s["ac"], bg=s["tile"], tile=s, badge_colours=(s["badge"],
                                                                                             s["badge_fg"]))
            img.save(os.path.join(folder, name + ".png"), optimize=True)
        Image.new("RGBA", (1, 1)).save(os.path.join(folder, "pixel.png"))
    folder = os.path.join(out, "style", "bg")
    os.makedirs(folder, exist_ok=True)
    for i, spec in enumerate(BACKGROUNDS, start=1):
        background(*spec, seed=i).save(os.path.join(folder, f"bg{i}.jpg"), quality=86, optimize=True,
                                       progressive=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
