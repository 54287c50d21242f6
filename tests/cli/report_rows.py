# SPDX-License-Identifier: MIT
"""Reads a DOM dump of the HTML report from standard input and prints one line per table row:
the cell texts joined by tabs (the header row first)."""
import sys
from html.parser import HTMLParser


class Rows(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


parser = Rows()
parser.feed(sys.stdin.read())
for row in parser.rows:
    print("\t".join(row))
