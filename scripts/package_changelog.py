#!/usr/bin/python3
"""Writes the Debian changelog of the native package from CHANGELOG.md: one entry per
`## VERSION (YYYY-MM-DD)` section, newest first, its `- ` items as the entry's items, signed by
the maintainer at the start (UTC) of the section's date: the same file gives the same bytes.

    package_changelog.py CHANGELOG.md "NAME <ADDRESS>" > changelog
"""
import datetime
import re
import sys
import textwrap

SECTION = re.compile(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\n(.*?)(?=^## |\Z)", re.M | re.S)


def items(body):
    """The `- ` items of a section, each joined into one line, Markdown's backticks dropped."""
    found = []
    for line in body.splitlines():
        if line.startswith("- "):
            found.append(line[2:].strip())
        elif line.startswith("  ") and found:
            found[-1] += " " + line.strip()
    return [item.replace("`", "") for item in found]


def entry(version, date, body, maintainer):
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(hour=0)
    lines = [f"rerezez ({version}) unstable; urgency=medium", ""]
    for item in items(body):
        lines.append(textwrap.fill(item, 78, initial_indent="  * ", subsequent_indent="    "))
    lines += ["", f" -- {maintainer}  {day.strftime('%a, %d %b %Y %H:%M:%S')} +0000"]
    return "\n".join(lines) + "\n"


def main():
    path, maintainer = sys.argv[1:3]
    with open(path, encoding="utf-8") as f:
        sections = SECTION.findall(f.read())
    if not sections:
        sys.exit(f"package_changelog.py: {path} has no '## VERSION (YYYY-MM-DD)' section")
    sys.stdout.write("\n".join(entry(v, d, b, maintainer) for v, d, b in sections))


if __name__ == "__main__":
    main()
