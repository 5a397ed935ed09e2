#!/usr/bin/python3
"""Draws the player's built-in skin into resources/:

    SkinBackground.png    593 x 242   wood panel, dark title bar, display box with the instrument and group captions,
                                      captions under the six knobs of resources/DefaultLayout.xml, keyboard slot
    SkinButton.png         34 x 17    two 17 x 17 states side by side: pale translucent red square with "!" (normal),
                                      bright red (pressed)
    SkinFaderThumb.png     31 x 34    light grey rounded cap with a dark centre line and a soft shadow below
    SkinLevelMeter.png      2 x 14    light strip in segments of two rows
    SkinVUMeter.png       100 x 6000  60 frames of 100 x 100, top to bottom: a needle on a cream scale, at the
                                      left stop in frame 0 and at the right stop in frame 59

Every file is 8-bit RGBA. Shapes are drawn as masks at eight times the size and reduced, which anti-aliases them;
the wood grain is a sum of sines with a fixed xorshift noise, so nothing depends on chance. Needs Debian's
python3-pil and fonts-dejavu-core (scripts/setup.sh installs both). Re-running

    /usr/bin/python3 scripts/generate_skin.py

writes the same bytes again; with --check it writes nothing and fails when a committed file differs from what it
draws (the test suite runs it so).
"""

import io
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SCALE = 8
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# The default layout's knobs (x, y; all 40 x 40) and their captions.
KNOBS = [(75, 123, "attack"), (148, 124, "decay"), (222, 123, "sustain"),
         (309, 124, "release"), (393, 124, "volume"), (477, 124, "pan")]
DISPLAY_BOX = (95, 58, 495, 106)


def mask(size, draw):
    """An L mask of size (w, h): draw(ImageDraw, scale) paints 255 at SCALE times the size, then it is reduced."""
    w, h = size
    big = Image.new("L", (w * SCALE, h * SCALE), 0)
    draw(ImageDraw.Draw(big), SCALE)
    return big.resize((w, h), Image.Resampling.BOX)


def paint(image, colour, shape_mask):
    """Paints colour (RGBA) through an L mask over image."""
    layer = Image.new("RGBA", image.size, colour)
    alpha = shape_mask.point(lambda v: v * colour[3] // 255)
    layer.putalpha(alpha)
    image.alpha_composite(layer)


def text(image, position, string, size, colour, font=FONT, anchor="la"):
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).text(position, string, font=ImageFont.truetype(font, size), fill=colour, anchor=anchor)
    image.alpha_composite(layer)


def scaled(box, s):
    return [v * s for v in box]


def wood(width, height):
    state = 0x2545F491

    def noise():
        nonlocal state
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        return (state & 0xFFFF) / 65535.0

    # Per-row offsets make the grain lines wander; per-pixel noise gives the fibre.
    wander = [math.sin(y * 0.11) * 4.0 + math.sin(y * 0.023 + 1.3) * 9.0 for y in range(height)]
    pixels = []
    for y in range(height):
        for x in range(width):
            u = x + wander[y] + 6.0 * math.sin(x * 0.013 + y * 0.02)
            grain = 0.5 + 0.5 * math.sin(u * 0.045 + math.sin(y * 0.031) * 2.0)
            ring = 0.5 + 0.5 * math.sin(u * 0.31 + y * 0.004)
            v = 0.55 * grain + 0.15 * ring + 0.3 * noise()
            pixels.append((int(92 + 58 * v), int(56 + 36 * v), int(28 + 20 * v), 255))
    image = Image.new("RGBA", (width, height))
    image.putdata(pixels)
    return image


def background():
    w, h = 593, 242
    image = wood(w, h)

    # Title bar with a lighter rim below it.
    paint(image, (24, 22, 24, 240), mask((w, h), lambda d, s: d.rectangle([0, 0, w * s, 26 * s], fill=255)))
    paint(image, (255, 235, 200, 50), mask((w, h), lambda d, s: d.rectangle([0, 26 * s, w * s, 27 * s], fill=255)))
    text(image, (12, 13), "TANSY SAMPLER PLAYER", 12, (236, 226, 206, 255), BOLD_FONT, "lm")
    text(image, (w - 12, 13), "sample player", 10, (180, 170, 150, 255), FONT, "rm")

    # Display box: a soft shadow, the dark glass, a thin light rim.
    x0, y0, x1, y1 = DISPLAY_BOX
    shadow = mask((w, h), lambda d, s: d.rounded_rectangle(scaled((x0, y0 + 2, x1, y1 + 3), s), 9 * s, fill=255))
    paint(image, (0, 0, 0, 110), shadow.filter(ImageFilter.GaussianBlur(2)))
    paint(image, (150, 140, 120, 255), mask((w, h), lambda d, s: d.rounded_rectangle(
        scaled((x0 - 1, y0 - 1, x1 + 1, y1 + 1), s), 9 * s, fill=255)))
    paint(image, (16, 20, 24, 255), mask((w, h), lambda d, s: d.rounded_rectangle(
        scaled(DISPLAY_BOX, s), 8 * s, fill=255)))
    text(image, (167, 72), "instrument", 9, (150, 170, 180, 255), FONT, "rm")
    text(image, (143, 93), "group", 9, (150, 170, 180, 255), FONT, "rm")
    # Recesses behind the two output meters.
    for mx in (478, 484):
        paint(image, (0, 0, 0, 255), mask((w, h), lambda d, s, mx=mx: d.rectangle(scaled((mx, 66, mx + 4, 82), s), fill=255)))

    # Knob wells and captions.
    for kx, ky, caption in KNOBS:
        cx, cy = kx + 20, ky + 20
        well = mask((w, h), lambda d, s, cx=cx, cy=cy: d.ellipse(scaled((cx - 22, cy - 21, cx + 22, cy + 23), s), fill=255))
        paint(image, (0, 0, 0, 120), well.filter(ImageFilter.GaussianBlur(1.5)))
        paint(image, (255, 240, 210, 40), mask((w, h), lambda d, s, cx=cx, cy=cy: d.ellipse(
            scaled((cx - 21, cy - 21, cx + 21, cy + 21), s), outline=255, width=s)))
        text(image, (cx, 171), caption, 10, (244, 234, 214, 255), FONT, "mm")

    # Keyboard slot.
    paint(image, (12, 10, 10, 255), mask((w, h), lambda d, s: d.rounded_rectangle(
        scaled((7, 178, 585, 241), s), 3 * s, fill=255)))
    return image


def button():
    image = Image.new("RGBA", (34, 17), (0, 0, 0, 0))
    for left, face, mark in ((0, (236, 96, 96, 120), (255, 236, 236, 170)), (17, (232, 24, 24, 255), (255, 255, 255, 255))):
        paint(image, face, mask((34, 17), lambda d, s, l=left: d.rounded_rectangle(
            scaled((l + 1, 1, l + 16, 16), s), 3 * s, fill=255)))
        paint(image, mark, mask((34, 17), lambda d, s, l=left: (
            d.rounded_rectangle(scaled((l + 7.5, 3.5, l + 9.5, 10.5), s), s, fill=255),
            d.ellipse(scaled((l + 7.4, 11.6, l + 9.6, 13.8), s), fill=255))))
    return image


def fader_thumb():
    w, h = 31, 34
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    shadow = mask((w, h), lambda d, s: d.rounded_rectangle(scaled((3, 7, 28, 31), s), 5 * s, fill=255))
    paint(image, (0, 0, 0, 150), shadow.filter(ImageFilter.GaussianBlur(1.6)))
    paint(image, (120, 120, 124, 255), mask((w, h), lambda d, s: d.rounded_rectangle(scaled((2, 1, 29, 29), s), 5 * s, fill=255)))
    paint(image, (214, 214, 218, 255), mask((w, h), lambda d, s: d.rounded_rectangle(scaled((3, 2, 28, 28), s), 4 * s, fill=255)))
    paint(image, (240, 240, 244, 255), mask((w, h), lambda d, s: d.rounded_rectangle(scaled((4, 3, 27, 13), s), 3 * s, fill=255)))
    paint(image, (40, 40, 44, 255), mask((w, h), lambda d, s: d.rectangle(scaled((5, 14, 26, 16), s), fill=255)))
    return image


def level_meter():
    image = Image.new("RGBA", (2, 14), (0, 0, 0, 0))
    for y in range(14):
        if y % 3 != 2:
            image.putpixel((0, y), (236, 246, 236, 255))
            image.putpixel((1, y), (206, 226, 210, 255))
    return image


def vu_meter():
    size, frames = 100, 60
    pivot = (50.0, 84.0)
    left, right = math.radians(-45), math.radians(45)

    def point(angle, radius):
        return (pivot[0] + radius * math.sin(angle), pivot[1] - radius * math.cos(angle))

    face = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    paint(face, (30, 28, 26, 255), mask((size, size), lambda d, s: d.rounded_rectangle(scaled((0, 0, 100, 100), s), 8 * s, fill=255)))
    paint(face, (244, 232, 196, 255), mask((size, size), lambda d, s: d.rounded_rectangle(scaled((5, 5, 95, 95), s), 5 * s, fill=255)))

    # Scale: the arc, a red zone on the right, eleven ticks.
    def arc(d, s, start, end, width):
        r = 52
        box = scaled((pivot[0] - r, pivot[1] - r, pivot[0] + r, pivot[1] + r), s)
        d.arc(box, math.degrees(start) - 90, math.degrees(end) - 90, fill=255, width=width * s)

    red_start = left + (right - left) * 0.72
    paint(face, (40, 36, 30, 255), mask((size, size), lambda d, s: arc(d, s, left, red_start, 1)))
    paint(face, (200, 30, 24, 255), mask((size, size), lambda d, s: arc(d, s, red_start, right, 3)))
    for i in range(11):
        angle = left + (right - left) * i / 10
        long_tick = i % 5 == 0
        colour = (200, 30, 24, 255) if angle > red_start else (40, 36, 30, 255)
        paint(face, colour, mask((size, size), lambda d, s, a=angle, t=long_tick: d.line(
            [tuple(v * s for v in point(a, 52)), tuple(v * s for v in point(a, 59 if t else 56))], fill=255, width=s)))
    text(face, (50, 62), "VU", 12, (40, 36, 30, 255), BOLD_FONT, "mm")
    text(face, (16, 36), "-", 10, (40, 36, 30, 255), BOLD_FONT, "mm")
    text(face, (84, 36), "+", 10, (200, 30, 24, 255), BOLD_FONT, "mm")

    strip = Image.new("RGBA", (size, size * frames), (0, 0, 0, 0))
    for frame in range(frames):
        angle = left + (right - left) * frame / (frames - 1)
        image = face.copy()
        tip, base = point(angle, 58), point(angle, -4)
        paint(image, (24, 22, 20, 255), mask((size, size), lambda d, s: d.line(
            [tuple(v * s for v in base), tuple(v * s for v in tip)], fill=255, width=s)))
        paint(image, (30, 28, 26, 255), mask((size, size), lambda d, s: d.ellipse(
            scaled((pivot[0] - 4, pivot[1] - 4, pivot[0] + 4, pivot[1] + 4), s), fill=255)))
        strip.paste(image, (0, frame * size))
    return strip


def save(image, name, size, check):
    """Writes the PNG, or with check compares it with the committed file; returns whether they match."""
    assert image.mode == "RGBA" and image.size == size, name
    path = os.path.join(RESOURCES, name)
    if not check:
        image.save(path, "PNG", optimize=True)
        return True
    data = io.BytesIO()
    image.save(data, "PNG", optimize=True)
    with open(path, "rb") as committed:
        same = committed.read() == data.getvalue()
    if not same:
        print(f"{name} differs from what scripts/generate_skin.py draws")
    return same


if __name__ == "__main__":
    check = "--check" in sys.argv[1:]
    results = [save(background(), "SkinBackground.png", (593, 242), check),
               save(button(), "SkinButton.png", (34, 17), check),
               save(fader_thumb(), "SkinFaderThumb.png", (31, 34), check),
               save(level_meter(), "SkinLevelMeter.png", (2, 14), check),
               save(vu_meter(), "SkinVUMeter.png", (100, 6000), check)]
    sys.exit(0 if all(results) else 1)
