"""Converting many files: find_markdown() and convert_files()."""
import os
import threading
from typing import NamedTuple, Optional

from . import _ledra

MARKDOWN_SUFFIXES = (".md", ".markdown")

#: The suffix of each output format's files.
SUFFIXES = {"html": ".html", "xml": ".xml", "commonmark": ".md", "latex": ".tex",
            "man": ".1", "plaintext": ".txt"}


class FileResult(NamedTuple):
    """What became of one file: the output file it made (``target``) and its
    size, or the exception that stopped it (``error``: an :class:`OSError`
    naming the file, or a :class:`ValueError` for text that is not UTF-8)."""

    path: str
    target: str
    size: int = 0
    error: Optional[Exception] = None

    @property
    def ok(self):
        return self.error is None


def find_markdown(directory):
    """Every entry named ``*.md`` or ``*.markdown`` under directory, sorted:
    the Markdown files, and also links and directories of such names, which
    :func:`convert_files` then reports as failures instead of leaving them
    out unseen."""
    found = []
    for top, dirs, files in os.walk(directory):
        dirs.sort()
        found += [os.path.join(top, name) for name in dirs + files
                  if name.endswith(MARKDOWN_SUFFIXES)]
    return sorted(found)


def output_path(path, out_dir, root, to="html"):
    """Where convert_files() writes path: its place under root, under
    out_dir, with its Markdown suffix replaced by the format's."""
    relative = os.path.relpath(path, root)
    if relative == os.pardir or relative.startswith(os.pardir + os.sep):
        raise ValueError("%s is not under %s" % (path, root))
    stem, suffix = os.path.splitext(relative)
    return os.path.join(out_dir, (stem if suffix in MARKDOWN_SUFFIXES else relative)
                        + SUFFIXES[to])


def convert_files(paths, out_dir, *, to="html", jobs=None, root=None, **options):
    """Converts each file of paths as a document of its own into out_dir, at
    its place under root (default: the paths' common directory), with
    ``.md`` or ``.markdown`` replaced by the format's suffix (``.html``,
    ``.xml``, ``.md``, ``.tex``, ``.1``, ``.txt``).  The files are read,
    converted and written without the GIL by jobs threads (default: the
    cores).  Returns a :class:`FileResult` for each path, in order: a file
    that fails does not stop the others.  options are the keywords of
    :func:`parse` and of the format's ``to_*()`` method; a file that is not
    UTF-8 fails unless ``validate_utf8=True``.  Output files are written
    under another name and renamed when complete."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError("paths must be a sequence of paths, not one path")
    converter = _ledra._Converter(to, **options)
    paths = [os.fspath(p) for p in paths]
    if root is None:
        root = os.path.commonpath([os.path.dirname(os.path.abspath(p)) for p in paths] or
                                  [os.curdir])
    root = os.path.abspath(root)
    out_dir = os.fspath(out_dir)
    # The targets are settled first, in order: of two paths that would
    # write one file, the first one does.
    planned, writers = [], {}
    for path in paths:
        try:
            target = output_path(os.path.abspath(path), out_dir, root, to)
        except ValueError as error:
            planned.append(FileResult(path, "", error=error))
            continue
        if target in writers:
            planned.append(FileResult(path, target, error=ValueError(
                "%s is written from %s already" % (target, writers[target]))))
            continue
        writers[target] = path
        planned.append(FileResult(path, target))

    # The files are shared out one at a time, in C: a thread that is done
    # with one takes the next, and the GIL is not taken between files.
    todo = [result for result in planned if result.ok]
    batch = _ledra._Batch(converter, [r.path for r in todo], [r.target for r in todo])
    jobs = min(jobs or os.cpu_count() or 1, len(todo))
    if jobs <= 1:
        batch.run()
    else:
        threads = [threading.Thread(target=batch.run) for _ in range(jobs)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    done = iter(batch.results())
    return [result._replace(size=size, error=error) if result.ok else result
            for result in planned for size, error in [next(done) if result.ok else (0, None)]]
