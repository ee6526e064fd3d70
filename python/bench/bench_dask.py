"""Documents per second of converting a folder of many small files: a plain
Python loop against ledra.convert_files() and the Dask tool
(examples/dask_convert.py) on its local schedulers and on a
dask.distributed LocalCluster of 1, 2 and 4 worker processes.

    python3 bench_dask.py [--documents N] [--rounds N] CORPUS.md

The corpus (bench/corpus/doc.md from bench/make_corpora.sh) is cut at blank
lines into N documents of about equal size (default 10,000), written into
100 folders of a scratch directory.  Each way converts the whole folder to
HTML into a fresh output directory; the medians of the rounds are reported
with the ratio to the plain loop of the same run.  The cluster figures
include connecting to the cluster, not starting it.
"""
import argparse
import importlib.util
import os
import shutil
import statistics
import sys
import tempfile
import time

import ledra

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "dask_convert.py")


def load_tool():
    spec = importlib.util.spec_from_file_location("dask_convert", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def make_folder(corpus, count, folder):
    """Cuts the corpus into count documents of about equal size, at the
    blank line (or else the line end) after each cut point."""
    with open(corpus, "rb") as f:
        text = f.read()
    step = len(text) / count
    cuts = [0]
    for i in range(1, count):
        point = max(int(i * step), cuts[-1] + 1)
        end = text.find(b"\n\n", point, point + int(step / 2))
        end = end + 2 if end >= 0 else text.find(b"\n", point) + 1
        if end <= cuts[-1] or end >= len(text):
            break
        cuts.append(end)
    cuts.append(len(text))
    for i, (start, end) in enumerate(zip(cuts, cuts[1:])):
        path = os.path.join(folder, "d%02d" % (i % 100), "doc%05d.md" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(text[start:end])
    return len(cuts) - 1


def plain_loop(source, dest):
    """What one would write first: read, convert, write, one file after the
    other."""
    for path in ledra.find_markdown(source):
        with open(path, "rb") as f:
            html = ledra.markdown_to_html(f.read())
        target = os.path.join(dest, os.path.splitext(os.path.relpath(path, source))[0] + ".html")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(html)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus")
    parser.add_argument("--documents", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args(argv)
    tool = load_tool()
    scratch = tempfile.mkdtemp(prefix="ledra-bench-dask-")
    try:
        source = os.path.join(scratch, "md")
        count = make_folder(args.corpus, args.documents, source)
        files = ledra.find_markdown(source)
        ways = {
            "plain loop": lambda dest: plain_loop(source, dest),
            "convert_files, 1 thread":
                lambda dest: ledra.convert_files(files, dest, root=source, jobs=1),
            "convert_files, 4 threads":
                lambda dest: ledra.convert_files(files, dest, root=source, jobs=4),
        }
        for scheduler in ("sync", "threads", "processes"):
            ways["dask %s" % scheduler] = (
                lambda dest, s=scheduler: tool.convert_folder(source, dest, s))
        clusters = []
        try:
            from dask.distributed import LocalCluster

            for workers in (1, 2, 4):
                cluster = LocalCluster(n_workers=workers, threads_per_worker=1,
                                       processes=True, dashboard_address=":0")
                clusters.append(cluster)
                ways["LocalCluster, %d worker%s" % (workers, "s" * (workers > 1))] = (
                    lambda dest, a=cluster.scheduler_address: tool.convert_folder(source,
                                                                                 dest, a))
        except ImportError:
            print("(dask.distributed is not installed: no cluster figures)")
        times = {name: [] for name in ways}
        for round_ in range(args.rounds):
            for name, way in ways.items():
                dest = os.path.join(scratch, "out-%d" % round_)
                start = time.perf_counter()
                way(dest)
                times[name].append(time.perf_counter() - start)
                shutil.rmtree(dest)
        for cluster in clusters:
            cluster.close()
        loop = statistics.median(times["plain loop"])
        print("%d documents (%.1f MB), %d rounds, %d cores"
              % (count, sum(os.path.getsize(f) for f in files) / 1e6, args.rounds,
                 os.cpu_count()))
        for name, samples in times.items():
            took = statistics.median(samples)
            print("  %-28s %8.0f docs/s  %5.2fx the plain loop" % (name, count / took,
                                                                    loop / took))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
