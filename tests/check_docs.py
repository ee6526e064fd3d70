#!/usr/bin/env python3
"""Checks that every exported declaration of a public header (each function
marked for export, and each type it declares) carries a documentation
comment ("/** ... */" right above it), the comments the API reference is
generated from, and that the comments trailing a type's members are the
reference's too ("/**< ... */").

    check_docs.py HEADER...
"""
import re
import sys

DECLARATION = re.compile(r"^(LEDRA_EXPORT|LEDRA_EXTENSIONS_EXPORT|typedef )")
# A member, value or parameter line of a type, with a trailing plain comment.
TRAILING_PLAIN = re.compile(r"^\s+\S.*[;,]\s+/\*(?![*])")

missing = []
for path in sys.argv[1:]:
    lines = open(path, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        if TRAILING_PLAIN.match(line):
            missing.append((path, i + 1, line))
            continue
        if not DECLARATION.match(line):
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
    print("Give each exported declaration a /** ... */ comment above it, and")
    print("each member's trailing comment the form /**< ... */.")
sys.exit(1 if missing else 0)
