#!/usr/bin/env python3
"""Writes the Markdown of every CommonMark example as a fuzzing seed, behind
the two bytes the fuzz target reads as options and cut position."""
import json
import pathlib
import sys

examples, out = sys.argv[1], pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)
with open(examples, encoding="utf-8") as f:
    for line in f:
        line = line.strip().rstrip(",")
        if not line.startswith("{"):
            continue
        ex = json.loads(line)
        n = ex["example"]
        prefix = bytes([n % 256, (n * 37) % 256])
        (out / f"example-{n:03d}").write_bytes(prefix + ex["markdown"].encode())
