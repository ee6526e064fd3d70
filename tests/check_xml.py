#!/usr/bin/env python3
"""Checks that the XML output of ledra-render is well-formed XML 1.0.

Runs the program on every CommonMark example and on a fixed set of random
inputs built from Markdown fragments, control characters, character
references to forbidden code points and bytes that are not UTF-8, under a
few option sets, and parses each output with Python's expat-based parser.
Usage: check_xml.py LEDRA_RENDER EXAMPLES_JSON
"""
import concurrent.futures
import json
import random
import subprocess
import sys
import xml.dom.minidom

FRAGMENTS = [
    "# ", "> ", "- ", "1. ", "    ", "```", "~~~", "\n", "\n\n", "*", "**",
    "_", "`", "[", "]", "(", ")", "<", ">", "&", "&amp;", "&#x1;", "&#x0B;",
    "&#xFFFE;", "&#xFFFF;", "&#0;", "&#xD800;", "\\", "\"", "'", "<div>",
    "<!--", "-->", "<a href=\"x\">", "[^n]", "[^n]: ", "[a]: /u \"t\"",
    "text", " ", "\t", "\r", "\x00", "\x01", "\x08", "\x0b", "\x0c",
    "\x1b", "\x7f", "\ufffe", "\uffff", "\u00e9", "\U0001F600",
]
RAW_BYTES = [b"\xff", b"\xfe", b"\xc3", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
             b"\xe2\x82", b"\x80"]
OPTION_SETS = [[], ["--sourcepos", "--smart", "--footnotes"],
               ["--validate-utf8", "--safe"]]


def random_inputs(count):
    rng = random.Random(8)
    for _ in range(count):
        parts = []
        for _ in range(rng.randint(1, 40)):
            if rng.random() < 0.1:
                parts.append(rng.choice(RAW_BYTES))
            else:
                parts.append(rng.choice(FRAGMENTS).encode("utf-8"))
        yield b"".join(parts)


def check(program, name, markdown, options):
    out = subprocess.run([program, "--to", "xml"] + options, input=markdown,
                         stdout=subprocess.PIPE, check=True).stdout
    try:
        xml.dom.minidom.parseString(out)
    except Exception as error:  # expat reports every kind of malformation
        return "%s %s: %s\n%r" % (name, " ".join(options), error, markdown)
    return None


def main():
    program, examples_path = sys.argv[1], sys.argv[2]
    with open(examples_path, encoding="utf-8") as f:
        examples = json.load(f)
    jobs = [("example %d" % ex["example"], ex["markdown"].encode("utf-8"),
             OPTION_SETS[ex["example"] % len(OPTION_SETS)])
            for ex in examples]
    jobs += [("random %d" % i, md, OPTION_SETS[i % len(OPTION_SETS)])
             for i, md in enumerate(random_inputs(300))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        failures = [f for f in pool.map(lambda j: check(program, *j), jobs)
                    if f]
    for failure in failures[:20]:
        print(failure)
    print("%d of %d outputs well-formed" % (len(jobs) - len(failures),
                                            len(jobs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
