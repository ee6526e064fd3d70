#!/usr/bin/env python3
"""Checks that every exported declaration of a public header carries a
documentation comment ("/** ... */" right above it), the comments the API
reference is generated from.

    check_docs.py HEADER...
"""
import re
import sys

missing = []
for path in sys.argv[1:]:
    lines = open(path, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        if not line.startswith("LEDRA_EXPORT"):
            continue
        j = i - 1
        if j < 0 or not lines[j].rstrip().endswith("*/"):
            missing.append((path, i + 1, line))
            continue
        while j > 0 and "/*" not in lines[j]:
            j -= 1
        if not lines[j].lstrip().startswith("/**"):
            missing.append((path, i + 1, line))

for path, number, line in missing:
    print(f"{path}:{number}: undocumented: {line.strip()}")
if missing:
    print("Give each exported declaration a /** ... */ comment above it.")
sys.exit(1 if missing else 0)
