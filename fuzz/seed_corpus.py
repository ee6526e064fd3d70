#!/usr/bin/env python3
"""Writes the Markdown of the CommonMark examples as fuzzing seeds, behind
the two bytes the fuzz target reads as options and cut position.

    seed_corpus.py EXAMPLES.json OUT_DIR [STEP]

With STEP, only every STEP-th example is written (the committed corpus in
fuzz/corpus is made with STEP 16); the option bytes vary with the example
number so that the seeds between them turn on every option."""
import json
import pathlib
import sys

examples, out = sys.argv[1], pathlib.Path(sys.argv[2])
step = int(sys.argv[3]) if len(sys.argv) > 3 else 1
out.mkdir(parents=True, exist_ok=True)
with open(examples, encoding="utf-8") as f:
    for line in f:
        line = line.strip().rstrip(",")
        if not line.startswith("{"):
            continue
        ex = json.loads(line)
        n = ex["example"]
        if (n - 1) % step:
            continue
        prefix = bytes([(n * 53) % 256, (n * 37) % 256])
        (out / f"example-{n:03d}").write_bytes(prefix + ex["markdown"].encode())
