#!/usr/bin/python3
"""Checks a text file for the editor's users, who open it with Windows tools: UTF-8 with a byte
order mark, every line ending in CRLF, the given first line, every control label and every further
text given (a folder the file must name, say). Prints the first fault and exits 1, or prints
nothing.

    windows_text.py FILE FIRST-LINE [TEXT...]
"""
import sys

LABELS = ("tap", "上", "下", "MMX")


def fault(data, first, texts=()):
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return f"not UTF-8 ({e})"
    if not text.startswith("\ufeff"):
        return "no byte order mark"
    lines = text[1:].split("\r\n")
    if lines[-1] != "" or any("\r" in line or "\n" in line for line in lines):
        return "a line that does not end in CRLF"
    if lines[0] != first:
        return f"the first line is {lines[0]!r}, not {first!r}"
    missing = [label for label in LABELS + tuple(texts) if label not in text]
    return f"no {', '.join(missing)}" if missing else None


def main():
    path, first, *texts = sys.argv[1:]
    with open(path, "rb") as f:
        problem = fault(f.read(), first, texts)
    if problem:
        print(f"{path}: {problem}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
