#!/usr/bin/env python3
"""Writes data/pinyin_table.h and data/pinyin_table.cpp, the code-point to pinyin table.

Input: the kMandarin readings of the Unicode Han database, Unihan_Readings.txt as Debian's
unicode-data package ships it (/usr/share/unicode/Unihan_Readings.txt.bz2; a plain .txt or
Unihan.zip holding it are read as well). Every code point with a kMandarin field gets one row: the
first reading listed, with its tone mark turned into a tone digit (macron 1, acute 2, caron 3,
grave 4, none 5) and u with diaeresis written as v. The syllables are pooled; each row holds a
code point and the index of its syllable in the pool. Rows are in ascending code-point order.

Usage: gen_pinyin_table.py [--source FILE] [--out-dir DIR]
"""
import argparse
import bz2
import collections
import io
import os
import re
import sys
import unicodedata
import zipfile

DEFAULT_SOURCES = [
    "/usr/share/unicode/Unihan_Readings.txt.bz2",
    "/usr/share/unicode/Unihan_Readings.txt",
    "/usr/share/unicode/Unihan.zip",
]

# Combining mark left by NFD decomposition -> tone digit.
TONE_MARKS = {
    "\u0304": "1",  # macron
    "\u0301": "2",  # acute
    "\u030c": "3",  # caron
    "\u0300": "4",  # grave
}
DIAERESIS = "\u0308"
CIRCUMFLEX = "\u0302"  # ê, an interjection spelling; its base letter e is kept
NEUTRAL_TONE = "5"

SYLLABLE_FORM = re.compile(r"^[a-z]{1,6}[1-5]$")

# Blocks reported in the generated header, by first and last code point.
BLOCKS = [
    ("CJK Unified Ideographs Extension A", 0x3400, 0x4DBF),
    ("CJK Unified Ideographs", 0x4E00, 0x9FFF),
    ("CJK Compatibility Ideographs", 0xF900, 0xFAFF),
    ("CJK Unified Ideographs Extension B", 0x20000, 0x2A6DF),
    ("CJK Unified Ideographs Extension C", 0x2A700, 0x2B73F),
    ("CJK Unified Ideographs Extension D", 0x2B740, 0x2B81F),
    ("CJK Unified Ideographs Extension E", 0x2B820, 0x2CEAF),
    ("CJK Unified Ideographs Extension F", 0x2CEB0, 0x2EBEF),
    ("CJK Compatibility Ideographs Supplement", 0x2F800, 0x2FA1F),
    ("CJK Unified Ideographs Extension G", 0x30000, 0x3134F),
    ("CJK Unified Ideographs Extension H", 0x31350, 0x323AF),
]


def open_source(path):
    """Returns the text of Unihan_Readings.txt from a .bz2, a .zip or a plain file."""
    if path.endswith(".bz2"):
        with bz2.open(path, "rt", encoding="utf-8") as f:
            return f.read()
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            name = next(n for n in z.namelist() if n.endswith("Unihan_Readings.txt"))
            return io.TextIOWrapper(z.open(name), encoding="utf-8").read()
    with open(path, encoding="utf-8") as f:
        return f.read()


def to_syllable(reading):
    """qiū -> qiu1, lǜ -> lv4, lüè -> lve4, ḿ -> m2, ma -> ma5."""
    letters = []
    tone = NEUTRAL_TONE
    for ch in unicodedata.normalize("NFD", reading):
        if ch in TONE_MARKS:
            if tone != NEUTRAL_TONE:
                raise ValueError("two tone marks in %r" % reading)
            tone = TONE_MARKS[ch]
        elif ch == DIAERESIS:
            if not letters or letters[-1] != "u":
                raise ValueError("diaeresis not on u in %r" % reading)
            letters[-1] = "v"
        elif ch == CIRCUMFLEX:
            continue
        elif "a" <= ch <= "z":
            letters.append(ch)
        else:
            raise ValueError("unexpected character %r in %r" % (ch, reading))
    syllable = "".join(letters) + tone
    if not SYLLABLE_FORM.match(syllable):
        raise ValueError("reading %r gives %r" % (reading, syllable))
    return syllable


def read_table(text):
    """Returns {code point: syllable} from the kMandarin lines of the readings file."""
    table = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 3 or fields[1] != "kMandarin":
            continue
        cp = int(fields[0][2:], 16)
        if cp in table:
            raise ValueError("U+%04X listed twice" % cp)
        table[cp] = to_syllable(fields[2].split()[0])
    if not table:
        raise ValueError("no kMandarin readings in the source")
    return table


def block_counts(table):
    counts = collections.OrderedDict((name, 0) for name, _, _ in BLOCKS)
    other = 0
    for cp in table:
        for name, first, last in BLOCKS:
            if first <= cp <= last:
                counts[name] += 1
                break
        else:
            other += 1
    if other:
        counts["other blocks"] = other
    return counts


def wrap(items, indent, width=100):
    """Joins items into lines of at most width characters, each starting with indent."""
    lines = []
    line = indent
    for item in items:
        if len(line) + len(item) > width and line != indent:
            lines.append(line)
            line = indent
        line += item
    lines.append(line)
    return lines


def render(table, source_name):
    pool = sorted(set(table.values()))
    index = {s: i for i, s in enumerate(pool)}
    firsts = sorted(set(s[0] for s in pool))
    counts = block_counts(table)

    header = [
        "// Generated by tools/gen_pinyin_table.py from %s; do not edit." % source_name,
        "// The Mandarin syllable of each Han code point: the first kMandarin reading, tone digit",
        "// 1-4 for the marked tones and 5 for none, v for u with diaeresis.",
        "//",
        "// %d rows, %d distinct syllables, first letters %s." % (len(table), len(pool),
                                                               "".join(firsts)),
    ]
    for name, n in counts.items():
        header.append("//   %-42s %6d" % (name + ":", n))
    header += [
        "#pragma once",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "struct PinyinRow {",
        "    uint32_t codePoint;",
        "    uint16_t syllable;  // index into pinyinSyllables",
        "};",
        "",
        "constexpr size_t kPinyinSyllableCount = %d;" % len(pool),
        "constexpr size_t kPinyinTableSize = %d;" % len(table),
        "",
        "// Lower-case letters and one tone digit, sorted.",
        "extern const char* const pinyinSyllables[kPinyinSyllableCount];",
        "// Ascending by code point, each code point once.",
        "extern const PinyinRow pinyinTable[kPinyinTableSize];",
        "",
    ]

    body = [
        "// Generated by tools/gen_pinyin_table.py from %s; do not edit." % source_name,
        '#include "data/pinyin_table.h"',
        "",
        "// clang-format off",
        "const char* const pinyinSyllables[kPinyinSyllableCount] = {",
    ]
    body += wrap((' "%s",' % s for s in pool), "   ")
    body += ["};", "", "const PinyinRow pinyinTable[kPinyinTableSize] = {"]
    body += wrap(("{0x%X,%d}," % (cp, index[table[cp]]) for cp in sorted(table)), "")
    body += ["};", "// clang-format on", ""]
    return "\n".join(header), "\n".join(body)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", help="Unihan_Readings.txt(.bz2) or Unihan.zip")
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "data"))
    args = parser.parse_args()

    source = args.source or next((p for p in DEFAULT_SOURCES if os.path.exists(p)), None)
    if not source:
        sys.exit("no Unihan readings found; install Debian's unicode-data or pass --source")
    text = open_source(source)
    version = re.search(r"^# Unicode version: (\S+)", text, re.M)
    table = read_table(text)
    name = "Unihan_Readings.txt" + (" (Unicode %s)" % version.group(1) if version else "")
    header, body = render(table, name)

    os.makedirs(args.out_dir, exist_ok=True)
    for name, text in (("pinyin_table.h", header), ("pinyin_table.cpp", body)):
        with open(os.path.join(args.out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    print("%d rows, %d syllables" % (len(table), len(set(table.values()))))


if __name__ == "__main__":
    main()
