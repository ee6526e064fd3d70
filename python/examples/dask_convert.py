"""Convert a folder of Markdown files with Dask, on one machine or a cluster.

    python3 dask_convert.py SOURCE_DIR DEST_DIR [--scheduler S] [--gfm] ...

Every *.md and *.markdown file under SOURCE_DIR becomes a file at the same
relative place under DEST_DIR (.html, or the suffix of --to's format).  The
files are grouped by size into partitions of about equal bytes, so that no
worker is handed all the big ones, and each partition is converted by
ledra.convert_files(), which reads, converts and writes without the GIL.  A
file that fails (missing behind a link, a directory named *.md, text that
is not UTF-8, ...) does not stop the job: every failure is listed at the
end, and the exit status says whether there was one.

--scheduler takes "threads" (the default: measured fastest on one
machine), "sync", "processes", or the address of a dask.distributed
scheduler (tcp://host:8786).  On a cluster SOURCE_DIR and DEST_DIR must be
on storage that every worker sees at the same path, and ledra must be
installed on the workers.
"""
import argparse
import collections
import heapq
import os
import sys

import dask.bag as db

import ledra
from ledra.__main__ import add_conversion_arguments, conversion_options


def plan(source, partitions):
    """The inputs under source grouped into at most `partitions` lists of
    about equal total size (the largest files first, each to the lightest
    list), and the inputs refused up front with their reasons: a second file
    that would write the same output as another (a.md beside a.markdown)."""
    files, refused, stems = [], [], {}
    for path in ledra.find_markdown(source):
        stem = os.path.splitext(path)[0]
        if stem in stems:
            refused.append((path, "writes the same output as %s" % stems[stem]))
            continue
        stems[stem] = path
        try:
            size = os.lstat(path).st_size
        except OSError:
            size = 0
        files.append((size, path))
    groups = [[] for _ in range(max(1, min(partitions, len(files))))]
    lightest = [(0, i) for i in range(len(groups))]
    for size, path in sorted(files, reverse=True):
        total, i = heapq.heappop(lightest)
        groups[i].append(path)
        heapq.heappush(lightest, (total + size, i))
    return [g for g in groups if g], refused


def convert_partition(paths, source, dest, to, options):
    """Converts one partition; returns (path, output size, failure or None)
    for each file, as plain values that travel between processes."""
    results = ledra.convert_files(paths, dest, to=to, root=source, jobs=1, **options)
    return [(r.path, r.size, None if r.ok else "%s: %s" % (type(r.error).__name__, r.error))
            for r in results]


def convert_folder(source, dest, scheduler="threads", options=None, to="html",
                   partitions=None, progress=False):
    """Converts every Markdown file under source into dest; returns the
    (path, output size, failure or None) of each input, in path order."""
    options = dict(options or {})
    # Refuses wrong options before any work is handed out.
    ledra.convert_files([], dest, to=to, **options)
    client = None
    if "://" in scheduler:
        from dask.distributed import Client  # only needed for a cluster

        client = Client(scheduler)
    try:
        cores = (sum(client.nthreads().values()) if client else os.cpu_count()) or 1
        groups, refused = plan(source, partitions or 4 * cores)
        results = [(path, 0, "refused: " + why) for path, why in refused]
        if groups:
            bag = db.from_sequence(groups, npartitions=len(groups))
            work = bag.map(convert_partition, source=source, dest=dest, to=to,
                           options=options)
            results += [r for part in compute(work, scheduler, client, progress)
                        for r in part]
    finally:
        if client:
            client.close()
    return sorted(results)


def compute(work, scheduler, client, progress):
    """The bag's results, with a progress bar on standard error if asked:
    Dask's own for the local schedulers, the distributed client's for a
    cluster."""
    if client:
        work = work.persist()
        if progress:
            from dask.distributed import progress as show_progress

            show_progress(work)
            print(file=sys.stderr)
        return work.compute()
    if progress:
        from dask.diagnostics import ProgressBar

        with ProgressBar(out=sys.stderr):
            return work.compute(scheduler=scheduler)
    return work.compute(scheduler=scheduler)


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], allow_abbrev=False)
    parser.add_argument("source")
    parser.add_argument("dest")
    parser.add_argument("--scheduler", default="threads",
                        help="threads (default), sync, processes, or tcp://host:port")
    parser.add_argument("--partitions", type=int, default=None,
                        help="number of partitions (default: 4 per core)")
    # The conversion's options are the command line's (python -m ledra).
    add_conversion_arguments(parser)
    parser.add_argument("--progress", action="store_true", default=None,
                        help="show a progress bar (default: when standard error is a "
                             "terminal)")
    parser.add_argument("--no-progress", dest="progress", action="store_false")
    return parser


def main(argv=None):
    parser = arguments()
    args = parser.parse_args(argv)
    options = conversion_options(args)
    progress = sys.stderr.isatty() if args.progress is None else args.progress
    try:
        results = convert_folder(args.source, args.dest, args.scheduler, options, args.to,
                                 args.partitions, progress)
    except (TypeError, ValueError) as error:
        parser.error(str(error))
    failures = [(path, why) for path, _, why in results if why]
    converted = len(results) - len(failures)
    print("%d files converted, %d bytes written; %d failed"
          % (converted, sum(size for _, size, _ in results), len(failures)))
    by_reason = collections.Counter(why.split(":", 1)[0] for _, why in failures)
    for path, why in failures:
        print("  %s: %s" % (path, why), file=sys.stderr)
    if failures:
        print("failures: " + ", ".join("%d %s" % (n, reason) for reason, n in
                                       sorted(by_reason.items())), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
