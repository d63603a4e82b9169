#!/usr/bin/python3
"""The staff report drawn with python3-reportlab's canvas: the peer of report_bench.

    report_peer.py LAYOUT.json ROWS.tsv OUT.pdf

The layout file gives the template's bands and items in report units (hundredths of a
millimetre from the paper's top-left corner), each font's TrueType file and line height,
the variables' answers and the moment of printing; the rows file one row a line, the
printed texts of the fields tab-separated (backslash escapes for tab, line breaks and
backslash). The rows are read before the clock starts, as the engine's are in memory.

The layout follows the engine's rules: an item's text is wrapped greedily at spaces (a
word wider than the box is broken anywhere), an item that grows with its text makes a
stretching band taller, items that grow with the band follow it, a row and its child
bands start a new page together when they do not fit, and every page has the page
header, the page footer and the column header. Prints one JSON line: seconds, the peak
memory the work added (peak_kb), the process' peak (maxrss_kb) and the pages.
"""

import json
import re
import resource
import sys
import time
from functools import lru_cache

from peak_memory import PeakMemory

from reportlab.lib.colors import HexColor
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

POINTS_PER_UNIT = 72 / 2540


ESCAPES = {'\\\\': '\\', '\\t': '\t', '\\n': '\n', '\\r': '\r'}
ESCAPE = re.compile(r'\\[\\tnr]')


def read_rows(file_name):
    with open(file_name, encoding='utf-8') as rows:
        return [[ESCAPE.sub(lambda match: ESCAPES[match.group()], value) for value in line.rstrip('\n').split('\t')]
                for line in rows]


class Font:
    def __init__(self, described, names):
        file_name = described['file']
        if file_name not in names:
            names[file_name] = 'F%d' % len(names)
            pdfmetrics.registerFont(TTFont(names[file_name], file_name))
        self.name = names[file_name]
        self.size = described['size']
        self.line_height = described['lineHeight']
        self.ascent = described['ascent'] * self.size

    def width(self, text):
        return pdfmetrics.stringWidth(text, self.name, self.size)


TOKENS = re.compile(r'\s*\S+\s*|\s+')


# The engine keeps the wrapped lines of the last few thousand texts; so does the peer.
@lru_cache(maxsize=8192)
def wrap(text, font, width, word_wrap):
    """The lines of text as (characters, width in units), trailing blanks left out."""
    if not text:
        return []
    limit = max(width, 1) * POINTS_PER_UNIT if word_wrap else float('inf')
    lines = []
    for paragraph in text.replace('\r\n', '\n').replace('\r', '\n').split('\n'):
        line = ''
        line_width = 0.0
        for token in TOKENS.findall(paragraph) or ['']:
            word = token.rstrip()
            word_width = font.width(word)
            if line and line_width + word_width > limit:
                lines.append(line)
                line, line_width = '', 0.0
            while not line and word_width > limit:
                # A word wider than the box goes on character by character.
                cut = 1
                while cut < len(word) and font.width(word[:cut + 1]) <= limit:
                    cut += 1
                lines.append(word[:cut])
                token, word = token[cut:], word[cut:]
                word_width = font.width(word)
            line += token
            line_width += font.width(token)
        lines.append(line)
    result = []
    for line in lines:
        kept = line.rstrip()
        result.append((kept, round(font.width(kept) / POINTS_PER_UNIT)))
    return result


def half(value):
    """Integer division by two toward zero, as the engine's."""
    return int(value / 2)


class Report:
    def __init__(self, layout, rows, out):
        self.layout = layout
        self.rows = rows
        names = {}
        self.fonts = [Font(described, names) for described in layout['fonts']]
        page = layout['page']
        self.page_width = page['width']
        self.page_height = page['height']
        self.margins = page['margins']
        self.padding_x, self.padding_y = layout['padding']
        self.logo = ImageReader(layout['logo'])
        self.canvas = canvas.Canvas(out, pagesize=(self.page_width * POINTS_PER_UNIT,
                                                   self.page_height * POINTS_PER_UNIT),
                                    initialFontName=self.fonts[0].name)
        self.canvas.setTitle(layout['title'])
        self.canvas.setCreator('VarseL')
        self.current_font = None
        self.page_number = 0
        self.y = self.body_top = self.body_bottom = 0

    # --- values -----------------------------------------------------------------------

    def text_of(self, item, row):
        text = []
        for part in item['parts']:
            kind = part[0]
            if kind == 'literal':
                text.append(part[1])
            elif kind == 'row':
                text.append(row[part[1]])
            elif kind == 'company':
                text.append(self.layout['company'][part[1]])
            elif kind == 'variable':
                text.append(self.layout['variables'][part[1]])
            elif kind == 'page':
                text.append(str(self.page_number))
            else:
                text.append(self.layout[kind])
        return ''.join(text)

    # --- bands: (height, primitives at page x and band y) ---------------------------

    def place_text(self, item, lines, x, height):
        font = self.fonts[item['font']]
        spacing = font.line_height
        kept = len(lines)
        room = height - self.padding_y
        if kept > 1 and kept * spacing > room:
            kept = max(1, room // spacing)
        content = kept * spacing
        top = self.padding_y
        if item['verticalAlign'] == 'center':
            top = half(height - content)
        elif item['verticalAlign'] == 'bottom':
            top = height - self.padding_y - content
        left, box_top, width, _ = item['box']
        left += x
        placed = []
        for index, (characters, line_width) in enumerate(lines[:kept]):
            line_left = left + self.padding_x
            if item['align'] == 'center':
                line_left = left + half(width - line_width)
            elif item['align'] == 'right':
                line_left = left + width - self.padding_x - line_width
            placed.append((line_left, box_top + top + index * spacing, characters))
        return ('text', font, placed)

    def lay_out(self, band, row):
        x = self.margins[0]
        measured = []
        design_bottom = grown_bottom = 0
        for item in band['items']:
            if item['kind'] == 'line':
                design_bottom = max(design_bottom, item['from'][1], item['to'][1])
                continue
            left, top, width, height = item['box']
            design_bottom = max(design_bottom, top + height)
            if item['kind'] != 'text':
                continue
            font = self.fonts[item['font']]
            lines = wrap(self.text_of(item, row), font, width - 2 * self.padding_x, item['wordWrap'])
            if band['stretches'] and item['growth'] == 'text':
                height = max(height, len(lines) * font.line_height + 2 * self.padding_y)
            grown_bottom = max(grown_bottom, top + height)
            measured.append((lines, height))
        block_height = band['height'] + (max(0, grown_bottom - design_bottom) if band['stretches'] else 0)
        growth = block_height - band['height']
        primitives = []
        texts = iter(measured)
        for item in band['items']:
            kind = item['kind']
            if kind == 'text':
                lines, height = next(texts)
                if item['growth'] == 'band':
                    height += growth
                primitives.append(self.place_text(item, lines, x, height))
            elif kind == 'picture':
                left, top, width, height = item['box']
                primitives.append(('picture', left + x, top, width, height))
            elif kind == 'line':
                (x1, y1), (x2, y2) = item['from'], item['to']
                if item['growth'] == 'band' and y1 != y2:
                    if y1 > y2:
                        y1 += growth
                    else:
                        y2 += growth
                primitives.append(('line', x1 + x, y1, x2 + x, y2, item['width']))
            else:
                left, top, width, height = item['box']
                if item['growth'] == 'band':
                    height += growth
                primitives.append(('rectangle', left + x, top, width, height, item['frame'], item['fill']))
        return block_height, primitives

    def lay_out_chain(self, band, row):
        blocks = [self.lay_out(band, row)]
        for child in band['children']:
            blocks.extend(self.lay_out_chain(child, row))
        return blocks

    # --- drawing ----------------------------------------------------------------------

    def points(self, x, y):
        return x * POINTS_PER_UNIT, (self.page_height - y) * POINTS_PER_UNIT

    def draw(self, primitives, top):
        c = self.canvas
        for primitive in primitives:
            kind = primitive[0]
            if kind == 'text':
                font, lines = primitive[1], primitive[2]
                if lines and self.current_font is not font:
                    c.setFont(font.name, font.size)
                    self.current_font = font
                for left, line_top, characters in lines:
                    px, py = self.points(left, top + line_top)
                    c.drawString(px, py - font.ascent, characters)
            elif kind == 'rectangle':
                _, left, box_top, width, height, frame, fill = primitive
                px, py = self.points(left, top + box_top + height)
                if fill:
                    c.setFillColor(HexColor(fill))
                    c.rect(px, py, width * POINTS_PER_UNIT, height * POINTS_PER_UNIT, stroke=0, fill=1)
                    c.setFillColor(HexColor('#000000'))
                if frame:
                    c.setLineWidth(frame * POINTS_PER_UNIT)
                    c.setLineCap(2)
                    c.setLineJoin(0)
                    c.rect(px, py, width * POINTS_PER_UNIT, height * POINTS_PER_UNIT, stroke=1, fill=0)
            elif kind == 'line':
                _, x1, y1, x2, y2, width = primitive
                c.setLineWidth(width * POINTS_PER_UNIT)
                c.setLineCap(0)
                c.line(*self.points(x1, top + y1), *self.points(x2, top + y2))
            else:
                _, left, box_top, width, height = primitive
                px, py = self.points(left, top + box_top + height)
                c.drawImage(self.logo, px, py, width * POINTS_PER_UNIT, height * POINTS_PER_UNIT,
                            preserveAspectRatio=True, anchor='c')

    def append_all(self, blocks, top):
        for height, primitives in blocks:
            self.draw(primitives, top)
            top += height
        return top

    # --- pages ------------------------------------------------------------------------

    def start_page(self):
        layout = self.layout
        self.page_number += 1
        self.current_font = None
        self.y = self.margins[1]
        if 'pageHeader' in layout:
            self.y = self.append_all(self.lay_out_chain(layout['pageHeader'], None), self.y)
        self.body_bottom = self.page_height - self.margins[3]
        if 'pageFooter' in layout:
            footer = self.lay_out_chain(layout['pageFooter'], None)
            self.body_bottom -= sum(height for height, _ in footer)
            self.append_all(footer, self.body_bottom)
        if 'columnHeader' in layout:
            self.y = self.append_all(self.lay_out_chain(layout['columnHeader'], None), self.y)
        self.body_top = self.y

    def new_page(self):
        self.canvas.showPage()
        self.start_page()

    def place(self, block):
        height, primitives = block
        if height > self.body_bottom - self.y:
            if self.y == self.body_top or height > self.body_bottom - self.body_top:
                raise SystemExit('a band taller than a page is not split by this peer')
            self.new_page()
        self.draw(primitives, self.y)
        self.y += height

    def place_chain(self, band, row):
        blocks = self.lay_out_chain(band, row)
        height = sum(block[0] for block in blocks)
        if height > self.body_bottom - self.y and self.y != self.body_top \
                and height <= self.body_bottom - self.body_top:
            self.new_page()
        for block in blocks:
            self.place(block)

    def run(self):
        self.start_page()
        if 'master' in self.layout:
            self.place_chain(self.layout['master'], None)
        detail = self.layout['detail']
        for row in self.rows:
            self.place_chain(detail, row)
        self.canvas.showPage()
        self.canvas.save()
        return self.page_number


def main():
    layout_file, rows_file, out = sys.argv[1:4]
    with open(layout_file, encoding='utf-8') as file:
        layout = json.load(file)
    rows = read_rows(rows_file)
    peak = PeakMemory()
    start = time.perf_counter()
    pages = Report(layout, rows, out).run()
    seconds = time.perf_counter() - start
    print(json.dumps({'seconds': seconds, 'peak_kb': peak.kilobytes(),
                      'maxrss_kb': resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, 'pages': pages}))


if __name__ == '__main__':
    main()
