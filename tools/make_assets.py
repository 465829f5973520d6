#!/usr/bin/python3
"""Draws every picture the program shows and writes it into assets/.

Run with Debian's python3 and python3-pil: /usr/bin/python3 tools/make_assets.py
The output depends only on this script, Pillow and the DejaVu fonts: no randomness and
no timestamps, so running it again gives the same files.
"""

import struct
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ASSETS = Path(__file__).resolve().parent.parent / "assets"
FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")
SANS = "DejaVuSans.ttf"
BOLD = "DejaVuSans-Bold.ttf"
CONDENSED_BOLD = "DejaVuSansCondensed-Bold.ttf"

# Shapes are drawn this many times larger and scaled down, which smooths their edges.
# Small text is drawn at the final size instead, where font hinting keeps it crisp.
SCALE = 4

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

BUTTON_SIZE = (80, 34)

# Badge colours (light top, dark bottom) per channel group.
GROUP_COLOURS = {
    "vtv": ((222, 72, 62), (150, 26, 26)),
    "vtc": ((58, 124, 214), (20, 62, 140)),
    "htv": ((32, 168, 150), (8, 100, 90)),
    "khac": ((138, 92, 200), (78, 42, 130)),
    "qt": ((240, 128, 40), (176, 70, 8)),
    "vov": ((72, 160, 72), (26, 96, 34)),
    "radiokhac": ((214, 70, 134), (140, 24, 80)),
    "radio": ((84, 108, 134), (36, 52, 72)),
}

# (file name, text on the badge, group). The text is also the button's accessible name.
CHANNELS = [
    ("vtv1", "VTV1", "vtv"),
    ("vtv2", "VTV2", "vtv"),
    ("vtv3", "VTV3", "vtv"),
    ("vtv4", "VTV4", "vtv"),
    ("infotv", "infoTV", "vtv"),
    ("vtc1", "VTC1", "vtc"),
    ("vtc2", "VTC2", "vtc"),
    ("vtc3", "VTC3", "vtc"),
    ("vtc4", "VTC4", "vtc"),
    ("vtc5", "VTC5", "vtc"),
    ("htvc", "HTVC Movie", "htv"),
    ("htvc2", "HTVC Music", "htv"),
    ("htv9", "HTV9", "htv"),
    ("htv7", "HTV7", "htv"),
    ("vov1", "VOV1", "vov"),
    ("vov2", "VOV2", "vov"),
    ("vov3", "VOV3", "vov"),
    ("vov6", "VOV6", "vov"),
    ("hanoi", "Ha Noi", "khac"),
    ("sgtv", "SaigonTV", "khac"),
    ("dn1", "DN1", "khac"),
    ("dn2", "DN2", "khac"),
    ("thvl", "THVL", "khac"),
    ("vietnamnet", "VietnamnetTV", "khac"),
    ("tvo", "TVO", "khac"),
    ("tn", "TN", "khac"),
    ("combat", "Combat TV", "qt"),
    ("mtv", "MTV", "qt"),
    ("smtv", "SMTV", "qt"),
    ("cartoon", "Cartoons", "qt"),
    ("fashtiontv", "Fashion TV", "qt"),
    ("age", "NewAge", "radiokhac"),
    ("rock", "RadioRock", "radiokhac"),
    ("qmusic", "Q-Music", "radiokhac"),
    ("pop", "PopRadio", "radiokhac"),
    ("jazz", "Soulful Jazz", "radiokhac"),
    ("hiphop", "90s HipHop", "radiokhac"),
    ("radioonline", "Radio Online", "radio"),
    ("voavn", "VOA", "radio"),
    ("yan", "Yan", "radio"),
]

# These badges have transparent rounded corners; every other picture is fully opaque.
TRANSPARENT_BADGES = {"vtv1", "vtv2", "vtv3", "vtv4", "infotv"}
# A small second line under the main text of a badge.
SUBTITLES = {"hanoi": "TV · Radio"}

# The television panel: where the program lays its own widgets over the artwork.
PANEL_SIZE = (360, 324)
SCREEN = (19, 27, 341, 270)  # inclusive corners, covered by the video while it plays
SITE_AREA = (24, 152, 239, 212)  # click area of the site name and slogans
LOGO_AREA = (184, 208, 335, 260)  # click area of the author's logo
SET_BODY = (5, 3, 354, 291)
KEY_ROWS = (270, 287)

SITE_NAME = "orvenda.invalid"
SLOGANS = ["Live TV at a click", "Radio day and night", "Simple, light and free"]
LOGO_TAGLINE = "live TV & radio"
LOGO_SIZE = (180, 109)
LOGO_VISIBLE_ROWS = 92  # the farewell splash shows only the upper rows

written = []  # every picture written so far, relative to assets/


# --- drawing helpers -------------------------------------------------------------------


def font(name, size):
    return ImageFont.truetype(str(FONT_DIR / name), size, layout_engine=ImageFont.Layout.BASIC)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def scaled(box):
    x0, y0, x1, y1 = box
    return (x0 * SCALE, y0 * SCALE, (x1 + 1) * SCALE - 1, (y1 + 1) * SCALE - 1)


def vertical_gradient(size, top, bottom):
    strip = Image.new("RGB", (1, 256))
    strip.putdata([mix(top, bottom, i / 255) for i in range(256)])
    return strip.resize(size, Image.Resampling.BILINEAR)


def rounded_mask(size, box, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius, fill=255)
    return mask


def paint_mask(canvas, mask, top, bottom):
    """Fills the masked part of a canvas with a vertical gradient spanning that part."""
    _, y0, _, y1 = mask.getbbox()
    gradient = vertical_gradient((canvas.width, y1 - y0), top, bottom)
    canvas.paste(gradient, (0, y0), mask.crop((0, y0, canvas.width, y1)))


def paint_shape(canvas, points, top, bottom):
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).polygon(points, fill=255)
    paint_mask(canvas, mask, top, bottom)


def paint_rounded(canvas, box, radius, top, bottom):
    """Fills a rounded box of a large canvas with a vertical gradient."""
    x0, y0, x1, y1 = box
    gradient = vertical_gradient((x1 - x0 + 1, y1 - y0 + 1), top, bottom)
    mask = rounded_mask(gradient.size, (0, 0, x1 - x0, y1 - y0), radius)
    canvas.paste(gradient, (x0, y0), mask)


def shrink(canvas):
    return canvas.reduce(SCALE)


def cap_height(face):
    return -face.getbbox("H", anchor="ls")[1]


def ink_width(face, text):
    x0, _, x1, _ = face.getbbox(text, anchor="ls")
    return x1 - x0


def draw_centred_line(draw, face, text, centre_x, baseline, fill, shadow=None):
    x0, _, x1, _ = face.getbbox(text, anchor="ls")
    x = round(centre_x - (x0 + x1) / 2)
    if shadow:
        draw.text((x, baseline + 1), text, font=face, fill=shadow, anchor="ls")
    draw.text((x, baseline), text, font=face, fill=fill, anchor="ls")


# --- fitting text into a badge ---------------------------------------------------------


def line_splits(text):
    """The text on one line, then every way to break it into two lines."""
    yield [text]
    for i in range(1, len(text)):
        at_space = text[i] == " "
        camel = text[i].isupper() and text[i - 1].islower()
        if at_space:
            yield [text[:i], text[i + 1 :]]
        elif camel:
            yield [text[:i], text[i:]]


def line_gap(size):
    return max(2, round(size * 0.3))


def ink_rows(face, lines):
    """The rows that the lines' clearly visible ink covers, counted from the first line's
    baseline: the top one and the one below the last. Font boxes also count faint edges."""
    step = cap_height(face) + line_gap(face.size)
    ascent, descent = face.getmetrics()
    width = round(max(face.getlength(line) for line in lines)) + face.size
    mask = Image.new("L", (width, ascent + descent + step * (len(lines) - 1)), 0)
    draw = ImageDraw.Draw(mask)
    for i, line in enumerate(lines):
        draw.text((face.size // 2, ascent + i * step), line, font=face, fill=255, anchor="ls")
    _, top, _, bottom = mask.point(lambda v: 255 if v >= 128 else 0).getbbox()
    return top - ascent, bottom - ascent


def block_fits(face, lines, box_size):
    """Whether the lines, with the shadow a row below them, fit in the box."""
    width, height = box_size
    top, bottom = ink_rows(face, lines)
    return max(ink_width(face, line) for line in lines) <= width and bottom + 1 - top <= height


def fit_text(text, box_size, largest):
    """Picks the layout with the biggest letters: one line or two, normal or condensed."""
    best = None
    for lines in line_splits(text):
        for name in (BOLD, CONDENSED_BOLD):
            for size in range(largest, 6, -1):
                face = font(name, size)
                if block_fits(face, lines, box_size):
                    # Condensed letters and a second line must earn their place.
                    score = size - (0.6 if name == CONDENSED_BOLD else 0) - 1.2 * (len(lines) - 1)
                    if best is None or score > best[0]:
                        best = (score, face, lines)
                    break
    return best[1], best[2]


def fit_line(text, width, largest):
    """The biggest face, normal or condensed, that fits the text on one line."""
    for size in range(largest, 6, -1):
        for name in (BOLD, CONDENSED_BOLD):
            face = font(name, size)
            if ink_width(face, text) <= width:
                return face
    return font(CONDENSED_BOLD, 6)


def draw_text_block(draw, face, lines, box, fill, shadow=None):
    """Draws the lines centred in the box by their ink, whatever ascenders or descenders
    they have."""
    x0, y0, x1, y1 = box
    top, bottom = ink_rows(face, lines)
    baseline = round(y0 + (y1 - y0 + 1 - (bottom - top)) / 2 - top)
    for line in lines:
        draw_centred_line(draw, face, line, (x0 + x1 + 1) / 2, baseline, fill, shadow)
        baseline += cap_height(face) + line_gap(face.size)


# --- palettes and files ----------------------------------------------------------------


def palette_image(image, colours):
    """Maps an RGB picture onto at most `colours` palette entries, without dithering."""
    used = image.getcolors(maxcolors=colours)
    if used is None:
        return image.quantize(colours, method=Image.Quantize.MEDIANCUT, kmeans=2)
    palette = [channel for _, colour in sorted(used, key=lambda c: c[1]) for channel in colour]
    reference = Image.new("P", (1, 1))
    reference.putpalette(palette + [0, 0, 0] * (256 - len(used)))
    return image.quantize(palette=reference, dither=Image.Dither.NONE)


def full_palette(indexed):
    """The picture's first 255 palette entries, padded, then white for the transparent index."""
    palette = indexed.getpalette()[: 255 * 3]
    return palette + [0] * (255 * 3 - len(palette)) + list(WHITE)


def asset_path(name):
    """The path of a picture in assets/, remembered for the resource list."""
    written.append(name)
    path = ASSETS / name
    path.parent.mkdir(parents=True, exist_ok=True)
    return path


def save_gif(image, name, opaque_mask=None):
    """Writes an RGB picture as a GIF; pixels outside `opaque_mask` become transparent."""
    path = asset_path(name)
    if opaque_mask is None:
        palette_image(image, 256).save(path, optimize=False)
        return
    indexed = palette_image(image, 255)
    indexed.putpalette(full_palette(indexed))
    indexed.paste(255, mask=opaque_mask.point(lambda a: 255 - a))
    indexed.save(path, optimize=False, transparency=255)


def flatten(rgba, background=WHITE):
    """Composes a picture over `background`; returns it with a hard-edged opacity mask."""
    flat = Image.new("RGB", rgba.size, background)
    flat.paste(rgba, mask=rgba.getchannel("A"))
    opaque = rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    return flat, opaque


def dib_rows(indices, width, height, bits):
    """A bottom-up device-independent bitmap of palette indices, rows padded to 4 bytes."""
    stride = (width * bits + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(height)):
        row = 0
        for x in range(width):
            row = (row << bits) | indices[y * width + x]
        row <<= stride * 8 - width * bits
        out += row.to_bytes(stride, "big")
    return bytes(out)


ICON_TYPE, CURSOR_TYPE = 1, 2


def write_icon_file(name, kind, indices, palette, transparent, size, bits, hotspot=(0, 0)):
    """Writes an ICO or CUR file holding one palette image with an AND mask.

    For a cursor the directory entry's planes and bit count fields hold the hotspot.
    """
    width, height = size
    colours = 1 << bits
    xor = dib_rows(indices, width, height, bits)
    mask = dib_rows([1 if t else 0 for t in transparent], width, height, 1)
    header = struct.pack(
        "<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, len(xor) + len(mask), 0, 0, 0, 0
    )
    rgbquads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    rgbquads += bytes(4 * (colours - len(palette)))
    image = header + rgbquads + xor + mask
    if kind == ICON_TYPE:
        planes, bitcount = 1, bits
    else:
        planes, bitcount = hotspot
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack(
        "<BBBBHHII",
        width % 256,
        height % 256,
        colours % 256,
        0,
        planes,
        bitcount,
        len(image),
        6 + 16,
    )
    asset_path(name).write_bytes(directory + entry + image)


# --- channel badges and dark buttons ---------------------------------------------------


def badge_shape(top, bottom, border):
    """A rounded badge filling the button, drawn large on a transparent canvas."""
    w, h = BUTTON_SIZE
    canvas = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
    outer = (0, 0, w * SCALE - 1, h * SCALE - 1)
    radius = 7 * SCALE
    paint_rounded(canvas, outer, radius, border, border)
    inner = (SCALE, SCALE, w * SCALE - 1 - SCALE, h * SCALE - 1 - SCALE)
    paint_rounded(canvas, inner, radius - SCALE, top, bottom)
    # A soft gloss over the upper half.
    gloss = Image.new("RGBA", canvas.size, (255, 255, 255, 0))
    gloss_box = (2 * SCALE, 2 * SCALE, w * SCALE - 1 - 2 * SCALE, h * SCALE // 2)
    ImageDraw.Draw(gloss).rounded_rectangle(gloss_box, radius - 2 * SCALE, fill=(255, 255, 255, 38))
    return Image.alpha_composite(canvas, gloss)


def channel_badge(button, text, group):
    """A channel's logo: compiled in for its button, and installed as a file for the desktop's
    player panels (app/CMakeLists.txt)."""
    top, bottom = GROUP_COLOURS[group]
    w, h = BUTTON_SIZE
    if button == "infotv":
        shape = badge_shape(WHITE, (236, 236, 238), bottom)
    else:
        shape = badge_shape(top, bottom, mix(bottom, BLACK, 0.35))
    image, opaque = flatten(shrink(shape))
    draw = ImageDraw.Draw(image)
    shadow = mix(bottom, BLACK, 0.5)
    if button == "infotv":
        draw_two_tone(draw, text, bottom)
    elif button in SUBTITLES:
        draw_titled(draw, text, SUBTITLES[button], mix(WHITE, top, 0.15), shadow)
    else:
        face, lines = fit_text(text, (w - 8, h - 8), 21)
        draw_text_block(draw, face, lines, (4, 4, w - 5, h - 5), WHITE, shadow)
    transparent_corners = button in TRANSPARENT_BADGES
    save_gif(image, f"channels/{button}.gif", opaque if transparent_corners else None)


def draw_two_tone(draw, text, accent):
    """'info' in dark grey, 'TV' in the group colour, on the white badge."""
    w, h = BUTTON_SIZE
    head, tail = text[:-2], text[-2:]
    face, _ = fit_text(text, (w - 10, h - 10), 20)
    left = round((w - face.getlength(text)) / 2)
    baseline = round((h + cap_height(face)) / 2)
    draw.text((left, baseline), head, font=face, fill=(70, 70, 76), anchor="ls")
    draw.text((left + face.getlength(head), baseline), tail, font=face, fill=accent, anchor="ls")


def draw_titled(draw, title, subtitle, subtitle_colour, shadow):
    w, _ = BUTTON_SIZE
    draw_centred_line(draw, font(BOLD, 17), title, w / 2, 19, WHITE, shadow)
    draw_centred_line(draw, font(BOLD, 9), subtitle, w / 2, 29, subtitle_colour)


def dark_button(name, title, title_colour, subtitle, subtitle_colour):
    """A dark button: a bold title over a smaller second line."""
    w, h = BUTTON_SIZE
    shape = badge_shape((74, 80, 92), (28, 31, 38), (12, 13, 16))
    image, _ = flatten(shrink(shape))
    draw = ImageDraw.Draw(image)
    title_face = fit_line(title, w - 8, 14)
    subtitle_face = fit_line(subtitle, w - 10, 10)
    draw_centred_line(draw, title_face, title, w / 2, 17, title_colour, BLACK)
    draw_centred_line(draw, subtitle_face, subtitle, w / 2, 28, subtitle_colour, BLACK)
    save_gif(image, name)


# --- transport keys on the panel's bottom bezel ----------------------------------------


def frame_colour(y):
    """The silver of the set's frame at picture row y: light at the top, darker below."""
    return mix((244, 245, 247), (190, 193, 198), max(0.0, min(1.0, y / PANEL_SIZE[1])))


ICON_BLUE = (28, 104, 214)
ICON_GREY = (78, 82, 90)


def key_canvas(size, top=(250, 250, 251), bottom=(196, 198, 203)):
    w, h = size
    bezel = frame_colour((KEY_ROWS[0] + KEY_ROWS[1]) / 2)
    canvas = Image.new("RGB", (w * SCALE, h * SCALE), bezel)
    outer = (0, 0, w * SCALE - 1, h * SCALE - 1)
    paint_rounded(canvas, outer, 4 * SCALE, (120, 124, 132), (92, 96, 104))
    inner = (SCALE, SCALE, w * SCALE - 1 - SCALE, h * SCALE - 1 - SCALE)
    paint_rounded(canvas, inner, 3 * SCALE, top, bottom)
    return canvas, ImageDraw.Draw(canvas)


def px(*values):
    """Coordinates in final pixels, on the large canvas."""
    return [v * SCALE for v in values]


def px_points(*values):
    """A polygon's corners given as x, y, x, y, ... in final pixels, on the large canvas."""
    return [(x * SCALE, y * SCALE) for x, y in zip(values[::2], values[1::2])]


def play_key():
    canvas, draw = key_canvas((36, 18))
    draw.polygon(px_points(14, 4.5, 24, 9, 14, 13.5), fill=ICON_BLUE)
    save_gif(shrink(canvas), "play.gif")


def stop_key():
    canvas, draw = key_canvas((36, 18))
    draw.rounded_rectangle(px(14, 5, 22, 13), SCALE, fill=ICON_GREY)
    save_gif(shrink(canvas), "stop.gif")


def fullscreen_key():
    canvas, draw = key_canvas((36, 18))
    stroke = round(1.5 * SCALE)
    draw.rectangle(px(12, 4, 21, 11), outline=ICON_GREY, width=stroke)
    draw.rectangle(px(15, 7, 24, 14), fill=(236, 237, 240), outline=ICON_GREY, width=stroke)
    save_gif(shrink(canvas), "fullcreen.gif")


def volume_key(name, plus):
    canvas, draw = key_canvas((34, 18))
    draw.rectangle(px(12, 8, 22, 10), fill=ICON_GREY)
    if plus:
        draw.rectangle(px(16, 4, 18, 14), fill=ICON_GREY)
    save_gif(shrink(canvas), name)


def power_key():
    """A green power symbol, outlined in dark green so it stands out on the orange."""
    canvas, draw = key_canvas((18, 18), (255, 170, 70), (226, 104, 10))
    cx, cy = 9, 9.5
    dark, green = (22, 92, 30), (70, 222, 90)
    # Pillow strokes an arc inwards from its box, so the outline's box is the larger one.
    for colour, radius, width in ((dark, 5.7, 3.2), (green, 5.0, 1.8)):
        ring = px(cx - radius, cy - radius, cx + radius, cy + radius)
        draw.arc(ring, 300, 240, fill=colour, width=round(width * SCALE))
    draw.line(px(cx, 2.4, cx, 9.4), fill=dark, width=round(3.0 * SCALE))
    draw.line(px(cx, 3.0, cx, 8.8), fill=green, width=round(1.8 * SCALE))
    save_gif(shrink(canvas), "turnoff.gif")


# --- the television panel --------------------------------------------------------------


def panel_body(canvas):
    draw = ImageDraw.Draw(canvas)
    x0, y0, x1, y1 = scaled(SET_BODY)
    draw.rounded_rectangle((x0, y0, x1, y1), 11 * SCALE, fill=(118, 121, 128))
    frame = Image.new("RGB", (1, canvas.height))
    frame.putdata([frame_colour(y / SCALE) for y in range(canvas.height)])
    frame = frame.resize(canvas.size, Image.Resampling.NEAREST)
    # A light edge at the top and left of the frame and a darker one below and right,
    # each one pixel wide, around the silver face.
    s = SCALE
    for colour, inset, radius in (
        ((252, 252, 253), (s, s, 2 * s, 2 * s), 10 * s),
        ((160, 163, 170), (2 * s, 2 * s, s, s), 10 * s),
        (frame, (2 * s, 2 * s, 2 * s, 2 * s), 9 * s),
    ):
        left, top, right, bottom = inset
        mask = rounded_mask(canvas.size, (x0 + left, y0 + top, x1 - right, y1 - bottom), radius)
        canvas.paste(colour, mask=mask)


def screen_rim(draw):
    sx0, sy0, sx1, sy1 = SCREEN
    draw.rectangle(scaled((sx0 - 2, sy0 - 2, sx1 + 2, sy1 + 2)), fill=(150, 153, 160))
    draw.rectangle(scaled((sx0 - 1, sy0 - 1, sx1 + 1, sy1 + 1)), fill=(22, 24, 30))


def stand(canvas):
    neck = px_points(164, 290, 196, 290, 190, 308, 170, 308)
    paint_shape(canvas, neck, (70, 72, 78), (18, 18, 21))
    base = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(base).rounded_rectangle(scaled((112, 306, 247, 321)), 7 * SCALE, fill=255)
    paint_mask(canvas, base, (62, 64, 70), (6, 6, 8))
    highlight = scaled((120, 307, 239, 307))
    ImageDraw.Draw(canvas).rounded_rectangle(highlight, SCALE, fill=(120, 122, 130))


def screen_picture():
    """The dark blue picture seen on the screen while the player is switched off."""
    sx0, sy0, sx1, sy1 = SCREEN
    size = (sx1 - sx0 + 1, sy1 - sy0 + 1)
    picture = vertical_gradient(size, (22, 56, 112), (6, 18, 46))
    # A soft light behind the product name, centred 40 rows above the screen's middle.
    w, h = size
    glow = Image.radial_gradient("L").resize((w * 2, h * 2), Image.Resampling.BILINEAR)
    glow = glow.crop((w // 2, h // 2 + 40, w // 2 + w, h // 2 + 40 + h))
    glow = glow.point(lambda v: max(0, 150 - v) * 90 // 150)
    picture.paste((70, 130, 220), mask=glow)
    # A faint reflection across the glass.
    sheen = Image.new("L", size, 0)
    ImageDraw.Draw(sheen).polygon([(0, 0), (150, 0), (0, 120)], fill=14)
    picture.paste(WHITE, mask=sheen.filter(ImageFilter.GaussianBlur(6)))
    return picture


def product_name(picture):
    """ "Ambrio" beside a play emblem, glowing softly, above row 150 of the panel."""
    face = font(BOLD, 54 * SCALE)
    text = "Ambrio"
    emblem, gap = 44 * SCALE, 12 * SCALE
    large = (picture.width * SCALE, picture.height * SCALE)
    left = round((large[0] - (emblem + gap + face.getlength(text))) / 2)
    baseline = (96 - SCREEN[1]) * SCALE
    cy = baseline - cap_height(face) / 2
    letters = Image.new("L", large, 0)
    draw = ImageDraw.Draw(letters)
    draw.text((left + emblem + gap, baseline), text, font=face, fill=255, anchor="ls")
    draw.ellipse((left, cy - emblem / 2, left + emblem, cy + emblem / 2), fill=255)
    triangle = Image.new("L", large, 0)
    r = emblem / 2
    back = left + r * 0.72
    corners = [(back, cy - r * 0.55), (left + r * 1.55, cy), (back, cy + r * 0.55)]
    ImageDraw.Draw(triangle).polygon(corners, fill=255)
    letters, triangle = letters.reduce(SCALE), triangle.reduce(SCALE)
    halo = letters.filter(ImageFilter.GaussianBlur(7)).point(lambda v: v * 3 // 4)
    picture.paste((90, 170, 255), mask=halo)
    picture.paste(vertical_gradient(picture.size, WHITE, (170, 214, 255)), mask=letters)
    picture.paste((30, 90, 190), mask=triangle)
    draw = ImageDraw.Draw(picture)
    tagline, baseline = font(SANS, 12), 127 - SCREEN[1]
    draw_centred_line(draw, tagline, "live TV · radio", picture.width / 2, baseline, (170, 200, 240))


def site_block(picture):
    x0, y0 = SITE_AREA[0] - SCREEN[0], SITE_AREA[1] - SCREEN[1]
    draw = ImageDraw.Draw(picture)
    accent = (120, 210, 255)
    draw.text((x0 + 6, y0 + 16), SITE_NAME, font=font(BOLD, 15), fill=accent, anchor="ls")
    slogan = font(SANS, 11)
    for i, line in enumerate(SLOGANS):
        baseline = y0 + 31 + 13 * i
        bullet = [(x0 + 7, baseline - 7), (x0 + 11, baseline - 4), (x0 + 7, baseline - 1)]
        draw.polygon(bullet, fill=accent)
        draw.text((x0 + 16, baseline), line, font=slogan, fill=(214, 226, 245), anchor="ls")


def screen_logo(picture):
    x1, y0 = LOGO_AREA[2] - SCREEN[0], LOGO_AREA[1] - SCREEN[1]
    draw = ImageDraw.Draw(picture)
    mark = font(BOLD, 22)
    right = x1 - 8
    draw.text((right, y0 + 30), "Orvenda", font=mark, fill=(96, 200, 110), anchor="rs")
    tagline = font(SANS, 10)
    draw.text((right, y0 + 44), LOGO_TAGLINE, font=tagline, fill=(150, 190, 160), anchor="rs")


def bezel_badge(image):
    face = font(BOLD, 9)
    y = (KEY_ROWS[0] + KEY_ROWS[1]) // 2 + 4
    draw = ImageDraw.Draw(image)
    draw.text((31, y + 1), "AMBRIO", font=face, fill=(250, 250, 252), anchor="ls")
    draw.text((31, y), "AMBRIO", font=face, fill=(128, 132, 140), anchor="ls")


def panel():
    w, h = PANEL_SIZE
    canvas = Image.new("RGB", (w * SCALE, h * SCALE), WHITE)
    stand(canvas)
    panel_body(canvas)
    screen_rim(ImageDraw.Draw(canvas))
    image = shrink(canvas)
    picture = screen_picture()
    product_name(picture)
    site_block(picture)
    screen_logo(picture)
    image.paste(picture, SCREEN[:2])
    bezel_badge(image)
    save_gif(image, "panel.gif")


# --- the author's logo -----------------------------------------------------------------


def author_logo():
    w, h = LOGO_SIZE
    mark = font(BOLD, 34)
    text_w = mark.getlength("Orvenda")
    left = round((w - text_w) / 2)
    letters = Image.new("L", (w, h), 0)
    ImageDraw.Draw(letters).text((left, 45), "Orvenda", font=mark, fill=255, anchor="ls")
    image = Image.new("RGB", (w, h), WHITE)
    image.paste(vertical_gradient(image.size, (70, 170, 70), (20, 110, 44)), mask=letters)
    draw = ImageDraw.Draw(image)
    draw.rectangle((left, 53, left + round(text_w), 54), fill=(120, 196, 90))
    draw_centred_line(draw, font(SANS, 13), LOGO_TAGLINE, w / 2, 73, (90, 96, 104))
    hidden = image.crop((0, LOGO_VISIBLE_ROWS, w, h))
    assert hidden.getextrema() == ((255, 255),) * 3, "the splash would cut the logo off"
    image.save(asset_path("orvendalogo.bmp"))
    jpeg = asset_path("logo.jpg")
    image.save(jpeg, quality=94, subsampling=0, progressive=False, optimize=False)


# --- window icon and pointing-hand cursor ----------------------------------------------


ICON_SIZE = 54  # the window icon's pixels; the drawing below is given in them
ICON_NAVY = (30, 86, 150, 255)
# The desktop's icon theme takes the same drawing at its usual sizes.
DESKTOP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def icon_drawing(size):
    """A light-blue TV screen with a play triangle, size x size, with smooth edges."""
    unit = size * SCALE / ICON_SIZE  # large-canvas pixels per pixel of the drawing

    def at(*values):
        return [v * unit for v in values]

    def corners(*values):
        return [(x * unit, y * unit) for x, y in zip(values[::2], values[1::2])]

    def box(x0, y0, x1, y1):
        """An inclusive box of the drawing's pixels, on the large canvas."""
        return (round(x0 * unit), round(y0 * unit), round((x1 + 1) * unit) - 1, round((y1 + 1) * unit) - 1)

    canvas = Image.new("RGBA", (size * SCALE, size * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(canvas)
    draw.polygon(corners(21, 44, 33, 44, 37, 50, 17, 50), fill=(40, 110, 180, 255))
    draw.rounded_rectangle(at(13, 48, 41, 52), 2 * unit, fill=ICON_NAVY)
    draw.rounded_rectangle(at(2, 6, 51, 44), 6 * unit, fill=ICON_NAVY)
    body = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    paint_rounded(body, box(4, 8, 49, 42), round(5 * unit), (196, 234, 255), (104, 186, 246))
    canvas = Image.alpha_composite(canvas, body)
    draw = ImageDraw.Draw(canvas)
    triangle = corners(21, 15, 37, 25, 21, 35)
    draw.polygon(triangle, fill=(255, 255, 255, 255))
    edge = (40, 120, 200, 255)
    draw.line(triangle + triangle[:1], fill=edge, width=round(1.5 * unit), joint="curve")
    return shrink(canvas)


def window_icon():
    """The drawing at 54 x 54 in 256 colours with an AND mask."""
    # Edges are blended towards the navy outline, which suits light and dark panels alike.
    image, opaque = flatten(icon_drawing(ICON_SIZE), ICON_NAVY[:3])
    indexed = palette_image(image, 255)
    colours = indexed.getpalette()[: 255 * 3]
    # Index 0 is black so that masked pixels leave the screen untouched.
    palette = [BLACK] + [tuple(colours[i : i + 3]) for i in range(0, len(colours), 3)]
    transparent = [a == 0 for a in opaque.getdata()]
    indices = [0 if t else i + 1 for i, t in zip(indexed.getdata(), transparent)]
    size = (ICON_SIZE, ICON_SIZE)
    write_icon_file("icon.ico", ICON_TYPE, indices, palette, transparent, size, 8)


def desktop_icons():
    """The drawing as the desktop's application icon, installed, never compiled in."""
    for size in DESKTOP_ICON_SIZES:
        path = ASSETS / "icons" / "hicolor" / f"{size}x{size}" / "apps" / "ambrio.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        icon_drawing(size).save(path, optimize=False)


HAND = [
    "................................",
    "...........KKKK.................",
    "..........KWWWGK................",
    "..........KWWWGK................",
    "..........KWWWGK................",
    "..........KWWWGK................",
    "..........KWWWGK................",
    "..........KWWWGK................",
    "..........KWWWGKKKK.............",
    "..........KWWWGKWWGKKKK.........",
    "..........KWWWGKWWGKWWGKKK......",
    "..........KWWWGKWWGKWWGKWGK.....",
    "..........KWWWGKWWGKWWGKWGK.....",
    "....KKK...KWWWWWWWGKWWGKWGK.....",
    "...KWWWK..KWWWWWWWWWWWGKWGK.....",
    "...KWWWWK.KWWWWWWWWWWWWWWGK.....",
    "....KWWWWKKWWWWWWWWWWWWWWGK.....",
    "....KWWWWWKWWWWWWWWWWWWWWGK.....",
    ".....KWWWWWWWWWWWWWWWWWWWGK.....",
    ".....KWWWWWWWWWWWWWWWWWWWGK.....",
    "......KWWWWWWWWWWWWWWWWWWGK.....",
    ".......KWWWWWWWWWWWWWWWWGK......",
    "........KWWWWWWWWWWWWWWWGK......",
    ".........KWWWWWWWWWWWWWGK.......",
    ".........KWWWWWWWWWWWWWGK.......",
    ".........KKKKKKKKKKKKKKKK.......",
    ".........KLLLLLLLLLLLLLLK.......",
    ".........KBBBBBBBBBBBBBBK.......",
    ".........KBBBBBBBBBBBBBDK.......",
    ".........KDDDDDDDDDDDDDDK.......",
    ".........KKKKKKKKKKKKKKKK.......",
    "................................",
]
HAND_COLOURS = {
    "K": BLACK,
    "W": WHITE,
    "G": (196, 200, 208),
    "L": (110, 170, 240),
    "B": (36, 100, 210),
    "D": (18, 56, 140),
}
HAND_HOTSPOT = (12, 1)


def hand_cursor():
    """A white pointing hand with a blue cuff, 32 x 32, 16 colours, hotspot at the fingertip."""
    keys = list(HAND_COLOURS)
    palette = [HAND_COLOURS[k] for k in keys]
    pixels = "".join(HAND)
    transparent = [c == "." for c in pixels]
    indices = [0 if c == "." else keys.index(c) for c in pixels]
    write_icon_file("hand.cur", CURSOR_TYPE, indices, palette, transparent, (32, 32), 4, HAND_HOTSPOT)


# --- resource list ---------------------------------------------------------------------


def resource_file():
    files = sorted(written)
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '    <qresource prefix="/">']
    lines += [f"        <file>{f}</file>" for f in files]
    lines += ["    </qresource>", "</RCC>", ""]
    (ASSETS / "assets.qrc").write_text("\n".join(lines))


def main():
    for button, text, group in CHANNELS:
        channel_badge(button, text, group)
    dark_button("abouts.gif", "About", WHITE, "Ambrio", (120, 200, 255))
    dark_button("pelwick3.gif", SITE_NAME, (120, 210, 255), "TV & radio online", (200, 204, 212))
    play_key()
    stop_key()
    fullscreen_key()
    volume_key("tru.gif", plus=False)
    volume_key("cong.gif", plus=True)
    power_key()
    panel()
    author_logo()
    window_icon()
    desktop_icons()
    hand_cursor()
    resource_file()


if __name__ == "__main__":
    main()
