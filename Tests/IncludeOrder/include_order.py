#!/usr/bin/env python3
"""Keeps the include lines under Sources/ in the order the code is built in.

The floors: App over Core over Platform. No Platform file includes Core or App, and no Core file
includes App or Qt. Inside Core, every folder of Sources/MorvaneCore includes only itself and the
folders before it in ENGINE_ORDER. Each include against the order is printed as file:line and the
rule it breaks, and the run fails.

Usage: include_order.py SOURCE_ROOT   (the folder that holds Sources/)
"""
import os
import re
import sys

# The engine's folders, lowest first: a folder may include the ones before it, never one after.
# docs/ARCHITECTURE.md (section 2) shows the same order with what each folder holds.
ENGINE_ORDER = [
    "Foundation",
    "Actions",
    "Configuration",
    "Recognition",
    "Storage",
    "Windows",
    "ElementReading",
    "AppMenus",
    "Input",
    "SystemCommands",
    "Switcher",
    "AI",
    "Learning",
    "EventTap",
    "Exchange",
    "Voice",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$")


def floor_of(relative):
    parts = relative.split("/")
    if parts[0] == "MorvaneCore":
        return "Core"
    if parts[0] == "Platform":
        return "Platform"
    if parts[0] == "MorvaneApp":
        return "App"
    return None


def violations(root):
    sources = os.path.join(root, "Sources")
    rank = {folder: i for i, folder in enumerate(ENGINE_ORDER)}
    found = []
    for directory, _, names in os.walk(sources):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, sources).replace(os.sep, "/")
            floor = floor_of(relative)
            if floor not in ("Core", "Platform"):
                continue
            folder = relative.split("/")[1] if floor == "Core" else None
            if folder is not None and folder not in rank:
                found.append(f"{relative}:1: the engine folder {folder} has no place in the include order")
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quote, target = match.groups()
                    closing = '"' if quote == '"' else ">"
                    where = f"{relative}:{number}: #include {quote}{target}{closing}"
                    if quote == "<":
                        if floor == "Core" and QT_HEADER.match(target):
                            found.append(f"{where}: Core never includes Qt")
                        continue
                    target_floor = target.split("/")[0]
                    if floor == "Platform" and target_floor in ("MorvaneCore", "MorvaneApp"):
                        found.append(f"{where}: Platform never includes Core or App")
                    elif floor == "Core" and target_floor == "MorvaneApp":
                        found.append(f"{where}: Core never includes App")
                    elif floor == "Core" and target_floor == "MorvaneCore":
                        parts = target.split("/")
                        used = parts[1] if len(parts) > 2 else None
                        if used not in rank:
                            found.append(f"{where}: {used} is no engine folder of the include order")
                        elif rank[used] > rank[folder]:
                            found.append(f"{where}: {folder} includes {used}, which comes after it in the engine's order")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    if not os.path.isdir(os.path.join(argv[1], "Sources", "MorvaneCore")):
        print(f"no Sources/MorvaneCore under {argv[1]}", file=sys.stderr)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the order (the order: Tests/IncludeOrder/include_order.py)")
        return 1
    print("every include follows the order: " + " < ".join(ENGINE_ORDER))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
