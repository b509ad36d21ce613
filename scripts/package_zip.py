#!/usr/bin/python3
"""Writes the zip for the editor's users: rerezez.auf, README.txt (installing it and the
controls, the latter taken from the README), README-ja.txt (the same in Japanese, from
package_README-ja.txt beside this script), LICENSE.txt (the repository's LICENSE) and SHA256SUMS.

With --frei0r-win64, writes instead the zip for the Windows builds of Kdenlive and Shotcut: the
64-bit effect rerezez.dll, the editors' descriptions of it as the repository holds them
(frei0r/editors/kdenlive/*.xml as kdenlive/, the folder frei0r/editors/shotcut/rerezez as
shotcut/rerezez/), LICENSE.txt (the repository's LICENSE), README.txt and README-ja.txt (where
each file goes, from package_README-frei0r-win64*.txt beside this script, and the controls) and
SHA256SUMS of every other member.

Every member gets the time SOURCE_DATE_EPOCH and fixed attributes, in sorted order, so the same
inputs give the same zip. Prints the SHA-256 of each member.

    package_zip.py DLL README.md VERSION OUT.zip
    package_zip.py --frei0r-win64 DLL README.md VERSION OUT.zip
"""
import hashlib
import os
import re
import sys
import textwrap
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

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


def read(path, mode="rb"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def licence_text():
    """The repository's LICENSE, as Windows readers need it."""
    return windows_text(read(os.path.join(ROOT, "LICENSE"), "r"))


def auf_members(dll, markdown, version):
    title = f"rerezez.auf {version}"
    underline = "=" * len(title)
    text = INSTALLING.format(version=version, underline=underline) + controls(markdown)
    text_ja = read(os.path.join(HERE, "package_README-ja.txt"), "r").format(
        version=version, underline=underline)
    sums = f"{hashlib.sha256(dll).hexdigest()}  rerezez.auf\n".encode()
    return {"rerezez.auf": dll, "README.txt": windows_text(text),
            "README-ja.txt": windows_text(text_ja), "LICENSE.txt": licence_text(),
            "SHA256SUMS": sums}


# What each kind of member of the Windows effect's zip is, in English and in Japanese.
FREI0R_CONTENTS = [
    ("rerezez.dll", "rerezez.dll", "the effect", "エフェクト本体"),
    ("kdenlive/", "kdenlive\\", "Kdenlive's description of the effect", "Kdenlive 用のエフェクトの説明"),
    ("shotcut/", "shotcut\\rerezez\\", "Shotcut's description of the filter, a folder",
     "Shotcut 用のフィルタの説明（フォルダ）"),
    ("LICENSE.txt", "LICENSE.txt", "the licence", "ライセンス"),
    ("README.txt", "README.txt", "this text", "英語の説明"),
    ("README-ja.txt", "README-ja.txt", "the same in Japanese", "この説明"),
    ("SHA256SUMS", "SHA256SUMS", "the SHA-256 of every other file", "ほかのすべてのファイルの SHA-256"),
]


def contents(names, language):
    """The lines that list the kinds of member present, in the language (1 English, 2 Japanese)."""
    rows = [(shown, what[language - 1]) for prefix, shown, *what in FREI0R_CONTENTS
            if any(n == prefix or (prefix.endswith("/") and n.startswith(prefix)) for n in names)]
    width = max(len(shown) for shown, _ in rows)
    return "\n".join(f"    {shown.ljust(width)}  {what}" for shown, what in rows)


def editor_files():
    """The editors' descriptions as the repository holds them, by their names in the zip."""
    found = {}
    editors = os.path.join(ROOT, "frei0r", "editors")
    kdenlive = os.path.join(editors, "kdenlive")
    if os.path.isdir(kdenlive):
        for name in sorted(os.listdir(kdenlive)):
            if name.endswith(".xml"):
                found[f"kdenlive/{name}"] = read(os.path.join(kdenlive, name))
    shotcut = os.path.join(editors, "shotcut", "rerezez")
    if os.path.isdir(shotcut):
        for name in sorted(os.listdir(shotcut)):
            if os.path.isfile(os.path.join(shotcut, name)):
                found[f"shotcut/rerezez/{name}"] = read(os.path.join(shotcut, name))
    return found


def frei0r_win64_members(dll, markdown, version):
    members = {"rerezez.dll": dll, **editor_files()}
    members["LICENSE.txt"] = licence_text()
    names = sorted(members) + ["README.txt", "README-ja.txt", "SHA256SUMS"]
    title = f"rerezez {version} for Kdenlive and Shotcut on 64-bit Windows"
    fields = {"version": version, "underline": "=" * len(title)}
    text = read(os.path.join(HERE, "package_README-frei0r-win64.txt"), "r").format(
        contents=contents(names, 1), **fields) + controls(markdown)
    text_ja = read(os.path.join(HERE, "package_README-frei0r-win64-ja.txt"), "r").format(
        contents=contents(names, 2), **fields)
    members["README.txt"] = windows_text(text)
    members["README-ja.txt"] = windows_text(text_ja)
    members["SHA256SUMS"] = "".join(
        f"{hashlib.sha256(members[n]).hexdigest()}  {n}\n" for n in sorted(members)).encode()
    return members


def main():
    frei0r = sys.argv[1] == "--frei0r-win64"
    dll_path, readme_path, version, out = sys.argv[1 + frei0r:5 + frei0r]
    dll = read(dll_path)
    markdown = read(readme_path, "r")
    members = (frei0r_win64_members if frei0r else auf_members)(dll, markdown, version)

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
