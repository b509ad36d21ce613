#!/usr/bin/python3
"""The manual page and `rerezez --help` name the same options: every option of the help's
Options list is under the page's OPTIONS, and the page lists none that the help lacks; and the
page's title names the version that `rerezez --version` prints. Prints what one has and the
other lacks and exits 1.

    man_page.py REREZEZ PAGE.1
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--?[a-z][a-z-]*")


def help_options(text):
    """The options that start the lines of the help's Options list."""
    block = re.search(r"^Options:\n(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    if not block:
        sys.exit("man_page.py: no 'Options:' list in rerezez --help")
    found = set()
    for line in block.group(1).splitlines():
        head = re.match(r"  (-[\w-]+(?:, -[\w-]+)*)", line)
        if head:
            found.update(OPTION.findall(head.group(1)))
    return found


def page_options(roff):
    """The options on the tag line after each .TP of the page's OPTIONS section."""
    section = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH |\Z)", roff, re.M | re.S)
    if not section:
        sys.exit("man_page.py: no OPTIONS section in the page")
    lines = section.group(1).splitlines()
    found = set()
    for tp, tag in zip(lines, lines[1:]):
        if tp.startswith(".TP"):
            found.update(OPTION.findall(tag.replace("\\-", "-").replace('"', " ")))
    return found


def main():
    tool, page = sys.argv[1:3]
    text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    with open(page, encoding="utf-8") as f:
        roff = f.read()
    in_help, in_page = help_options(text), page_options(roff)
    faults = [f"{o}: in rerezez --help, not in {page}" for o in sorted(in_help - in_page)]
    faults += [f"{o}: in {page}, not in rerezez --help" for o in sorted(in_page - in_help)]
    if not in_help:
        faults.append("rerezez --help lists no options")
    version = subprocess.run([tool, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    title = re.search(r'^\.TH \S+ \S+ "[^"]*" "([^"]*)"', roff, re.M)
    if not title or title.group(1) != version:
        faults.append(f"the page's title names {title.group(1) if title else 'nothing'}, "
                      f"rerezez --version {version!r}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
