"""Convert a folder of Markdown files to HTML with Dask.

    python3 dask_convert.py SOURCE_DIR DEST_DIR [--scheduler S] [--smart] ...

Every *.md file under SOURCE_DIR becomes an .html file at the same relative
place under DEST_DIR.  The files are spread over a dask.bag; ledra releases
the GIL while converting, so the default threaded scheduler uses every core
of one machine.  --scheduler also takes "processes", "sync", or the address
of a dask.distributed scheduler (tcp://host:8786): the same program then runs
on a cluster, as long as SOURCE_DIR and DEST_DIR are on storage that all
workers see and the workers have ledra installed.
"""
import argparse
import os
import sys

import dask.bag as db

import ledra

OPTIONS = ("smart", "footnotes", "safe", "sourcepos", "hardbreaks")


def find_markdown(source):
    """The relative paths of the *.md files under source, sorted."""
    found = []
    for root, _dirs, files in os.walk(source):
        for name in files:
            if name.endswith(".md"):
                found.append(os.path.relpath(os.path.join(root, name), source))
    return sorted(found)


def convert(relpath, source, dest, options):
    """Converts one file; returns (relative path, input bytes, output bytes)."""
    with open(os.path.join(source, relpath), "rb") as f:
        markdown = f.read()
    html = ledra.markdown_to_html(markdown, **options).encode("utf-8")
    target = os.path.join(dest, os.path.splitext(relpath)[0] + ".html")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(html)
    return relpath, len(markdown), len(html)


def convert_folder(source, dest, scheduler="threads", options=None, partitions=None):
    """Converts every Markdown file under source; returns the per-file results."""
    options = dict(options or {})
    paths = find_markdown(source)
    if not paths:
        return []
    bag = db.from_sequence(paths, npartitions=partitions or min(len(paths), 64))
    work = bag.map(convert, source=source, dest=dest, options=options)
    if "://" in scheduler:
        from dask.distributed import Client  # only needed for a cluster

        with Client(scheduler):
            return work.compute()
    return work.compute(scheduler=scheduler)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source")
    parser.add_argument("dest")
    parser.add_argument("--scheduler", default="threads",
                        help="threads (default), processes, sync, or tcp://host:port")
    parser.add_argument("--partitions", type=int, default=None)
    for name in OPTIONS:
        parser.add_argument("--" + name, action="store_true")
    args = parser.parse_args(argv)
    options = {name: True for name in OPTIONS if getattr(args, name)}
    results = convert_folder(args.source, args.dest, args.scheduler, options, args.partitions)
    total_in = sum(r[1] for r in results)
    total_out = sum(r[2] for r in results)
    print("%d files, %d bytes of Markdown, %d bytes of HTML" % (len(results), total_in, total_out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
