"""Throughput of ledra against the Python Markdown libraries in Debian
(python3-markdown, python3-mistune, python3-markdown-it), of ledra on
several threads against a plain loop, and of rendering with a renderer
method against without, on the benchmark corpora (bench/make_corpora.sh).

    python3 bench_python.py [--rounds N] [--limit BYTES] CORPUS.md...

Each library converts the same text to HTML (CommonMark where it has a
CommonMark mode); every round runs the libraries one after another, and the
medians of the same run are reported in MB/s (10^6 bytes of input per
second) with the ratio ledra / library.  --limit cuts each corpus to its
first BYTES bytes, at a blank line, for the slow libraries' sake.
The thread figures convert the corpus cut into 64 documents at blank lines:
by a plain loop on one thread (the baseline), and by pools of 2, 4 and 8
threads.  The renderer figures render the parsed corpus with to_html(), and
with a renderer whose method writes the links (one node type) itself.
"""
import argparse
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import ledra


def libraries():
    found = {"ledra": ledra.markdown_to_html}
    try:
        import markdown

        found["python-markdown"] = markdown.markdown
    except ImportError:
        pass
    try:
        import mistune

        found["mistune"] = mistune.create_markdown(escape=False)
    except ImportError:
        pass
    try:
        from markdown_it import MarkdownIt

        found["markdown-it"] = MarkdownIt("commonmark").render
    except ImportError:
        pass
    return found


def cut(text, limit):
    if not limit or len(text) <= limit:
        return text
    end = text.rfind("\n\n", 0, limit)
    return text[: end + 2 if end > 0 else limit]


def split_documents(text, count):
    pieces, start = [], 0
    step = max(1, len(text) // count)
    while start < len(text):
        end = text.find("\n\n", start + step)
        end = len(text) if end < 0 else end + 2
        pieces.append(text[start:end])
        start = end
    return pieces


def timed(func):
    start = time.perf_counter()
    func()
    return time.perf_counter() - start


def run(path, rounds, limit):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = cut(f.read(), limit)
    size = len(text.encode("utf-8"))
    libs = libraries()
    samples = {name: [] for name in libs}
    for name, convert in libs.items():
        convert(text[:100000])  # warm-up
    for _ in range(rounds):
        for name, convert in libs.items():
            samples[name].append(timed(lambda: convert(text)))
    print("%s: %.2f MB, %d rounds" % (os.path.basename(path), size / 1e6, rounds))
    ledra_mbs = size / 1e6 / statistics.median(samples["ledra"])
    for name in libs:
        mbs = size / 1e6 / statistics.median(samples[name])
        print("  %-16s %9.2f MB/s   ledra is %7.1fx" % (name, mbs, ledra_mbs / mbs))

    docs = split_documents(text, 64)
    rounds = max(rounds, 5)
    loop = statistics.median(
        timed(lambda: [ledra.markdown_to_html(d) for d in docs]) for _ in range(rounds))
    figures = []
    for threads in (2, 4, 8):
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(ledra.markdown_to_html, docs))  # warm-up
            pooled = statistics.median(
                timed(lambda: list(pool.map(ledra.markdown_to_html, docs)))
                for _ in range(rounds))
        figures.append("%d threads %.1f MB/s (%.2fx)" % (threads, size / 1e6 / pooled,
                                                         loop / pooled))
    print("  ledra, %d documents: plain loop %.1f MB/s; %s"
          % (len(docs), size / 1e6 / loop, ", ".join(figures)))

    doc = ledra.parse(text)
    links = sum(1 for entering, node in doc.walk()
                if entering and node.type is ledra.NodeType.LINK)
    renders = {"plain": doc.to_html,
               "none": lambda: doc.to_html(renderer=ledra.HtmlRenderer()),
               "links": lambda: doc.to_html(renderer=OwnLinks())}
    times = {name: [] for name in renders}
    for _ in range(rounds):
        for name, render in renders.items():
            times[name].append(timed(render))
    plain, none, own = (statistics.median(times[name]) for name in renders)
    print("  ledra, to_html(): %.1f MB/s; with a renderer without methods %.1f MB/s "
          "(%.2fx the time); with a method for links (%d links) %.1f MB/s (%.2fx the time)"
          % (size / 1e6 / plain, size / 1e6 / none, none / plain, links, size / 1e6 / own,
             own / plain))


class OwnLinks(ledra.HtmlRenderer):
    """Writes links with an attribute of its own."""

    def link(self, node):
        return '<a href="%s" rel="nofollow">%s</a>' % (self.href(node),
                                                     self.render_children(node))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpora", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args(argv)
    for path in args.corpora:
        run(path, args.rounds, args.limit)
    return 0


if __name__ == "__main__":
    sys.exit(main())
