"""Rendered contrast of what is on the screen, read from a screenshot of the whole display."""

import subprocess
from collections import Counter


class Screenshot:
    def __init__(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                              check=True, timeout=20).stdout
        # Binary PPM: "P6", width, height, maximum value, one blank, then the pixels.
        fields = []
        offset = 0
        while len(fields) < 4:
            while data[offset:offset + 1].isspace():
                offset += 1
            start = offset
            while not data[offset:offset + 1].isspace():
                offset += 1
            fields.append(data[start:offset])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError(f"unexpected screenshot format {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[offset + 1:]

    def colours(self, rect, inset=3):
        """How often each colour occurs inside the rectangle, less a margin for borders and rings."""
        x, y, width, height = rect
        left, top = max(0, x + inset), max(0, y + inset)
        right, bottom = min(self.width, x + width - inset), min(self.height, y + height - inset)
        counts = Counter()
        for row in range(top, bottom):
            start = (row * self.width + left) * 3
            line = self.pixels[start:start + (right - left) * 3]
            counts.update(zip(line[0::3], line[1::3], line[2::3]))
        return counts


def luminance(colour):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    r, g, b = colour
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(first, second):
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def background(counts):
    return counts.most_common(1)[0][0]


def text_contrast(counts, thin=False):
    """(ratio, background, text colour): the text is the colour farthest from the background among
    those common enough to be strokes rather than the edge of one glyph's smoothing. Small text
    has few pixels of any one shade at its strokes' cores: thin counts the pixels at least as far
    from the background together."""
    if not counts:
        raise AssertionError("nothing to measure")
    total = sum(counts.values())
    ground = background(counts)
    floor = max(4, total // 2000)
    if thin:
        reached = 0
        for colour in sorted((c for c in counts if c != ground), key=lambda c: ratio(c, ground), reverse=True):
            reached += counts[colour]
            if reached >= floor:
                return ratio(colour, ground), ground, colour
        return 1.0, ground, ground
    strokes = [colour for colour, count in counts.items() if count >= floor and colour != ground]
    if not strokes:
        return 1.0, ground, ground
    text = max(strokes, key=lambda colour: ratio(colour, ground))
    return ratio(text, ground), ground, text
