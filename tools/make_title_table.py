#!/usr/bin/env python3
"""Writes res/titles/en.txt, the English titles of arcade archive short names, from MAME's machine
list, and checks the hand-kept Chinese table res/titles/ch.txt against it.

Input: the output of `mame -listxml` from Debian's mame package (0.251 when the table was last
made), read from the file given as the first argument, or from running `mame -listxml` (on PATH or
/usr/games/mame) when none is given. Only a development-time source: the build never runs this.

An arcade set is a runnable machine that is no device and has neither a software list nor a
keyboard (the marks of consoles and computers). The table is front-coded to stay small: each line
is "keep<TAB>rest<TAB>keep<TAB>rest", how many leading bytes of the previous name and title it keeps
and the rest of each, lines sorted by name byte-wise.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "res", "titles", "en.txt")
CHINESE = os.path.join(HERE, "..", "res", "titles", "ch.txt")


def machines(source):
    version = "unknown"
    for event, el in ET.iterparse(source, events=("start", "end")):
        if event == "start" and el.tag == "mame":
            version = el.get("build", version)
            continue
        if event != "end" or el.tag != "machine":
            continue
        a = el.attrib
        arcade = (a.get("isdevice") != "yes" and a.get("runnable") != "no"
                  and el.find("softwarelist") is None)
        inp = el.find("input")
        if inp is not None and any(c.get("type") == "keyboard" for c in inp.findall("control")):
            arcade = False
        desc = el.findtext("description") or ""
        if arcade and desc:
            yield version, a["name"], " ".join(desc.split())
        el.clear()


def common(a, b):
    n = 0
    while n < len(a) and n < len(b) and a[n] == b[n]:
        n += 1
    return n


def main():
    if len(sys.argv) > 1:
        source = open(sys.argv[1], "rb")
    else:
        mame = shutil.which("mame") or "/usr/games/mame"
        source = subprocess.Popen([mame, "-listxml"], stdout=subprocess.PIPE).stdout
    rows, version = {}, "unknown"
    for version, name, title in machines(source):
        rows[name] = title
    names = sorted(rows, key=lambda n: n.encode())
    lines = [f"# English arcade titles from MAME {version} (mame -listxml), front-coded; "
             "made by tools/make_title_table.py"]
    prev_name, prev_title = b"", b""
    for name in names:
        n, t = name.encode(), rows[name].encode()
        a, b = common(prev_name, n), common(prev_title, t)
        # Keep whole characters so that every line is valid UTF-8.
        while b > 0 and b < len(t) and (t[b] & 0xC0) == 0x80:
            b -= 1
        lines.append(f"{a}\t{n[a:].decode()}\t{b}\t{t[b:].decode()}")
        prev_name, prev_title = n, t
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    missing = []
    with open(CHINESE, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name = line.split("\t")[0]
                if name not in rows:
                    missing.append(name)
    print(f"{OUT}: {len(names)} titles, {os.path.getsize(OUT)} bytes")
    if missing:
        print("Chinese titles for sets MAME does not list:", " ".join(missing))


if __name__ == "__main__":
    main()
