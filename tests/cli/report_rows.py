# SPDX-License-Identifier: MIT
"""Reads a DOM dump of the HTML report from standard input and prints one line per row of its
first table (the matches; with the argument 2, the second table, the "Not searched" section):
the cell texts joined by tabs (the header row first)."""
import sys
from html.parser import HTMLParser


class Rows(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell, self.table = [], None, None, 0

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.table += 1
        elif tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            if self.table == wanted:
                self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 1
parser = Rows()
parser.feed(sys.stdin.read())
for row in parser.rows:
    print("\t".join(row))
