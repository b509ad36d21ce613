#!/usr/bin/python3
"""Writes the zip for the editor's users: rerezez.auf, README.txt (installing it and the
controls, the latter taken from the README), README-ja.txt (the same in Japanese, from
package_README-ja.txt beside this script), LICENSE.txt (the licence, as LICENSE) and
SHA256SUMS. Every member gets the time
SOURCE_DATE_EPOCH and fixed attributes, in sorted order, so the same inputs give the same zip.
Prints the SHA-256 of each member.

    package_zip.py DLL README.md LICENSE VERSION OUT.zip
"""
import hashlib
import os
import re
import sys
import textwrap
import time
import zipfile

INSTALLING = """\
rerezez.auf {version}
{underline}

A video filter plug-in for the Windows video editor. The editor lists it as
"Ridizozu". For every frame it smooths the picture vertically with a
symmetric low-pass filter of 3 to 15 taps, which removes the comb stripes of
interlaced material, and leaves a band of lines at the top and at the bottom
untouched.

Installing
----------
Copy rerezez.auf into the editor's plug-in folder (the folder that holds its
other .auf filters) and restart the editor. The filter appears as "Ridizozu"
in its filter list.

Licence
-------
rerezez is free software under the GNU General Public License, version 2 or
later: LICENSE.txt holds the notice and the licence's full text.

Checking the file
-----------------
SHA256SUMS holds the SHA-256 of rerezez.auf. Compare it with the sum
published beside the zip and with the sum of the file itself:

    certutil -hashfile rerezez.auf SHA256     (Windows command prompt)
    sha256sum -c SHA256SUMS                   (Linux)

"""


def section(markdown, title):
    """The lines of the README section `## title`, up to the next section."""
    match = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", markdown, re.M | re.S)
    if not match:
        sys.exit(f"package_zip.py: the README has no section '{title}'")
    return match.group(1).strip().splitlines()


def plain(text):
    return re.sub(r"\*\*|`", "", text).strip()


def wrap(text, indent=""):
    return textwrap.fill(plain(text), 76, initial_indent=indent, subsequent_indent=indent)


def controls(markdown):
    """The README's controls table and the paragraphs after it as plain text."""
    lines = ["The controls", "------------"]
    paragraph = []
    for line in section(markdown, "The controls") + [""]:
        if line.startswith("|"):
            cells = [plain(c) for c in line.strip("|").split("|")]
            if cells[0] == "Control" or set(cells[0]) <= set("-: "):
                continue
            name, span, default, what = cells[0], cells[1], cells[2], cells[-1]
            lines += [f"{name}: {span}, default {default}", wrap(what, "    "), ""]
        elif line.strip():
            paragraph.append(line)
        elif paragraph:
            lines += [wrap(" ".join(paragraph)), ""]
            paragraph = []
    return "\n".join(lines)


def windows_text(text):
    """CRLF line ends, and a byte order mark so that Windows readers take the text as UTF-8."""
    return ("\ufeff" + text.rstrip("\n") + "\n").replace("\n", "\r\n").encode("utf-8")


def main():
    dll_path, readme_path, license_path, version, out = sys.argv[1:6]
    with open(dll_path, "rb") as f:
        dll = f.read()
    with open(readme_path, encoding="utf-8") as f:
        markdown = f.read()
    with open(license_path, encoding="utf-8") as f:
        licence = f.read()
    title = f"rerezez.auf {version}"
    underline = "=" * len(title)
    text = INSTALLING.format(version=version, underline=underline) + controls(markdown)
    ja_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_README-ja.txt")
    with open(ja_path, encoding="utf-8") as f:
        text_ja = f.read().format(version=version, underline=underline)
    sums = f"{hashlib.sha256(dll).hexdigest()}  rerezez.auf\n".encode()
    members = {"rerezez.auf": dll, "README.txt": windows_text(text),
               "README-ja.txt": windows_text(text_ja), "LICENSE.txt": windows_text(licence),
               "SHA256SUMS": sums}

    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    # Zip times have no time zone (UTC here) and start in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as z:
        for name in sorted(members):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            z.writestr(info, members[name], compresslevel=9)
            print(f"{hashlib.sha256(members[name]).hexdigest()}  {name}")


if __name__ == "__main__":
    main()
