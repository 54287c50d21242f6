# SPDX-License-Identifier: MIT
"""Writes a search options file (UTF-16LE, CR LF, keys in the program's order).

usage: write_so.py PATH KEY=VALUE...   (keys not given take the values below)
"""
import sys

DEFAULTS = [
    ("FileName", "*"), ("Files", ""), ("ContainingText", "0"), ("ContainingStrings", ""),
    ("ComputersSearch", "1"), ("ComputersList", ""), ("IpRanges", ""), ("AdvancedOptions", "0"),
    ("SearchSubFolders", "1"), ("CaseSensitiveSearch", "0"), ("SearchInZip", "0"), ("OnlyArchives", "0"),
    ("SearchDate", "0"), ("DateType", "0"), ("DatePeriod", "0"), ("LastDays", "0"), ("LastMonths", "0"),
    ("DateFrom", "0"), ("DateTo", "0"), ("SearchSize", "0"), ("SizeType", "0"), ("Size", "0"),
    ("SizeMeasure", "1"), ("Attributes", "0"), ("Archive", "0"), ("Compressed", "0"), ("Directory", "0"),
    ("Hidden", "0"), ("ReadOnly", "0"), ("System", "0"), ("Temporary", "0"), ("Type", "0"),
    ("FileType", ""), ("AfterSearchResults", "0"), ("AfterSearchFormat", "0"), ("AfterSearchAction", "0"),
    ("AfterSearchResultsDir", ""), ("AfterSearchFilesDir", ""),
]


def main():
    path, pairs = sys.argv[1], sys.argv[2:]
    values = dict(DEFAULTS)
    for pair in pairs:
        key, _, value = pair.partition("=")
        if key not in values:
            sys.exit("unknown key " + key)
        values[key] = value
    text = "[Search Options]\r\n" + "".join("%s=%s\r\n" % (k, values[k]) for k, _ in DEFAULTS)
    with open(path, "wb") as f:
        f.write(text.encode("utf-16-le"))


main()
