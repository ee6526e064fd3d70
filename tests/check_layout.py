#!/usr/bin/env python3
"""Checks that the maps of the source name every unit: each src/*.cc must
appear in the README's Layout section and in docs/internals.md.

    check_layout.py REPOSITORY_ROOT
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
readme = root.joinpath("README.md").read_text(encoding="utf-8")
layout = readme.split("## Layout", 1)[1].split("\n## ", 1)[0]
internals = root.joinpath("docs", "internals.md").read_text(encoding="utf-8")

missing = []
for source in sorted(root.joinpath("src").glob("*.cc")):
    unit = source.stem
    if not re.search(r"\b" + re.escape(unit) + r"\b", layout):
        missing.append(f"README.md's Layout does not name the unit {unit}")
    if f"{unit}.cc" not in internals:
        missing.append(f"docs/internals.md does not name {unit}.cc")
for line in missing:
    print(line)
sys.exit(1 if missing else 0)
