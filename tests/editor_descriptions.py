#!/usr/bin/env python3
"""Checks the editors' descriptions of an effect against the effect's own parameters.

    editor_descriptions.py [--kdenlive XML] [--shotcut FOLDER] -- PROGRAM [ARGS...]

PROGRAM prints the effect's parameters, one JSON object a line (tests/frei0r_parameters.cpp):
"name", "type" ("double" or "bool"), "default" (the value a new instance starts at, in the 0 to 1
the hosts hand), and "last" (the position a value of 1 stands for: the effect takes a value v as
round(v * last)) or, for a box, "on_from" (the least value it takes as on). Every control of
every description must set a parameter that exists, with that parameter's type, range, factor and
default, and every parameter must have one control. Prints each difference; exits 1 if any.
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

problems = []


def problem(where, text):
    problems.append(f"{where}: {text}")


def number(text):
    return float(text)


def check_same(where, what, shown, effect):
    if shown is None:
        problem(where, f"no {what} (the effect's: {effect:g})")
    elif abs(shown - effect) > 1e-9:
        problem(where, f"{what} {shown:g}, the effect's {effect:g}")


def track_checks(where, param, low, high, factor, default_shown, default_value):
    """A track control showing positions low..high and handing shown / factor."""
    last = param["last"]
    check_same(where, "minimum", low, 0)
    check_same(where, "maximum", high, last)
    # The effect takes shown / factor as round(shown / factor * last): the shown steps are its
    # positions only where the factor is the last position.
    check_same(where, "factor", factor, last)
    if default_shown is not None:
        check_same(where, "default position", default_shown, param["default"] * last)
    if default_value is not None:
        check_same(where, "default value", default_value, param["default"])


def check_kdenlive(path, params):
    root = ET.parse(path).getroot()
    seen = []
    for element in root.findall("parameter"):
        name = element.get("name")
        where = f"{path.name}: parameter {name}"
        seen.append(name)
        param = params.get(name)
        if param is None:
            problem(where, "sets no parameter of the effect")
            continue
        kind = element.get("type")
        if param["type"] == "bool":
            if kind != "bool":
                problem(where, f"type {kind} for a box")
                continue
            default = number(element.get("default", "nan"))
            check_same(where, "default", default, param["default"])
            continue
        if kind not in ("constant", "double"):
            problem(where, f"type {kind} for a track")
            continue
        if element.get("decimals") != "0":
            problem(where, "shows decimals between the positions")
        # Kdenlive shows the value times factor, within min..max; the default is given in the 0
        # to 1 the effect takes, as the file's own comment says.
        track_checks(where, param, number(element.get("min", "nan")),
                     number(element.get("max", "nan")), number(element.get("factor", "1")), None,
                     number(element.get("default", "nan")))
    check_every_parameter(path.name, params, seen)


def blocks(text, kind):
    """The bodies of every `kind { ... }` in QML text, braces matched."""
    for match in re.finditer(re.escape(kind) + r"\s*\{", text):
        depth, at = 1, match.end()
        while depth and at < len(text):
            depth += {"{": 1, "}": -1}.get(text[at], 0)
            at += 1
        yield match.end(), text[match.end():at - 1]


def field(body, key):
    found = re.search(r"^\s*" + re.escape(key) + r":\s*(.+?)\s*$", body, re.M)
    return found.group(1) if found else None


def float_or_none(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def check_shotcut(folder, params, service):
    meta = (folder / "meta.qml").read_text(encoding="utf-8")
    found = re.search(r"mlt_service:\s*'([^']*)'", meta)
    if not found or found.group(1) != service:
        problem("meta.qml", f"mlt_service {found.group(1) if found else None}, not {service}")
    ui = (folder / "ui.qml").read_text(encoding="utf-8")
    seen = []
    # What a new filter is set to, and what the controls show of the filter's values.
    new_values = dict(
        (n, float(v)) for n, v in re.findall(r"filter\.set\('(\w+)',\s*([-\d.]+)\)", ui))
    controls = [("slider", at, b) for at, b in blocks(ui, "Shotcut.SliderSpinner")]
    controls += [("box", at, b) for at, b in blocks(ui, "CheckBox")]
    for kind, at, body in sorted(controls, key=lambda c: c[1]):
        ident = field(body, "id")
        where = f"ui.qml: {ident}"
        handler = "onValueChanged" if kind == "slider" else "onCheckedChanged"
        sets = re.search(r"setParameter\('(\w+)',\s*(.+)\)", field(body, handler) or "")
        if not sets:
            problem(where, f"no {handler} that sets a parameter")
            continue
        name, handed = sets.groups()
        seen.append(name)
        param = params.get(name)
        if param is None:
            problem(where, f"sets {name}, no parameter of the effect")
            continue
        where += f" ({name})"
        # The undo button that follows the control puts back its default.
        undo = next((b for a, b in blocks(ui[at:], "Shotcut.UndoButton")), "")
        undo = re.search(re.escape(ident) + r"\.(?:value|checked)\s*=\s*(\w+)", undo)
        undo = undo.group(1) if undo else None
        if kind == "box":
            if param["type"] != "bool":
                problem(where, "a box for a track")
                continue
            if handed.replace(" ", "") != "checked?1:0":
                problem(where, f"hands {handed}, not 1 when ticked and 0 when not")
            on = param["default"] >= param["on_from"]
            if undo != ("true" if on else "false"):
                start = "on" if on else "off"
                problem(where, f"the undo button sets it {undo}, the effect starts {start}")
            shown = re.search(re.escape(ident) + r"\.checked\s*=\s*filter\.get\('(\w+)'\)\s*"
                              r"===\s*''\s*\|\|\s*filter\.getDouble\('(\w+)'\)\s*>=\s*([\d.]+)",
                              ui)
            if not shown or shown.group(1) != name or shown.group(2) != name:
                problem(where, "its tick is not read from the parameter it sets")
            else:
                check_same(where, "value it is ticked from", float(shown.group(3)),
                           param["on_from"])
                if not on:
                    problem(where, "ticked when unset, but the effect starts off")
            check_same(where, "value of a new filter", new_values.get(name), param["default"])
            continue
        if param["type"] != "double":
            problem(where, "a slider for a box")
            continue
        if field(body, "decimals") != "0":
            problem(where, "shows decimals between the positions")
        factor = re.fullmatch(r"value\s*/\s*([\d.]+)", handed)
        if not factor:
            problem(where, f"hands {handed}, not value / factor")
            continue
        track_checks(where, param, float_or_none(field(body, "minimumValue")),
                     float_or_none(field(body, "maximumValue")), float(factor.group(1)),
                     float_or_none(undo), new_values.get(name))
        # The slider shows the filter's value times the same factor, read from the same parameter.
        shown = re.search(re.escape(ident) + r"\.value\s*=\s*Math\.round\("
                          r"filter\.getDouble\('(\w+)'\)\s*\*\s*([\d.]+)\)", ui)
        if not shown or shown.group(1) != name:
            problem(where, "its value is not read from the parameter it sets")
        else:
            check_same(where, "factor it is shown with", float(shown.group(2)), param["last"])
    check_every_parameter("ui.qml", params, seen)


def check_every_parameter(where, params, seen):
    for name in params:
        if seen.count(name) != 1:
            problem(where, f"{seen.count(name)} controls set {name}, not one")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kdenlive", type=pathlib.Path)
    parser.add_argument("--shotcut", type=pathlib.Path)
    parser.add_argument("--service", required=True, help="the MLT service the effect is")
    parser.add_argument("program", nargs="+")
    args = parser.parse_args()
    out = subprocess.run(args.program, check=True, capture_output=True, text=True).stdout
    params = {}
    for line in out.splitlines():
        param = json.loads(line)
        params[param["name"]] = param
    if not params:
        sys.exit("the program printed no parameters")
    if args.kdenlive:
        tag = ET.parse(args.kdenlive).getroot().get("tag")
        if tag != args.service:
            problem(args.kdenlive.name, f"tag {tag}, not {args.service}")
        check_kdenlive(args.kdenlive, params)
    if args.shotcut:
        check_shotcut(args.shotcut, params, args.service)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"{len(params)} parameters, every control as the effect has it")


if __name__ == "__main__":
    main()
