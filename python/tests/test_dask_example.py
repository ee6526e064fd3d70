"""The Dask tool (examples/dask_convert.py) converts a folder with bad files
in it, on the local schedulers and on a dask.distributed cluster."""
import importlib.util
import json
import os
import subprocess
import sys

import pytest

import ledra

pytest.importorskip("dask.bag")

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "dask_convert.py")

GOOD = {
    "index.md": b"# Home\n\n\"quoted\" -- | a |\n",
    "guide/intro.md": b"| a | b |\n|---|---|\n| ~~c~~ | www.example.com |\n",
    "guide/deep/x.markdown": "caf\u00e9 [^1]\n\n[^1]: note\n".encode(),
    "dir.md/inside.md": b"- [x] done\n",
}
BAD = {
    "bad-utf8.md": "ValueError: not UTF-8: invalid byte at offset 4",
    "dir.md": "IsADirectoryError: [Errno 21] Is a directory: ",
    "dangling.md": "FileNotFoundError: [Errno 2] Symbolic link to a missing file: ",
    "twice.md": "refused: writes the same output as ",
}
OPTIONS = {"smart": True, "footnotes": True, "extensions": list(ledra.EXTENSIONS)}
BIG = 50 * 10**6


def load_example():
    spec = importlib.util.spec_from_file_location("dask_convert", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def make_folder(root, big=False):
    source = root / "md"
    for name, content in GOOD.items():
        path = source / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    (source / "bad-utf8.md").write_bytes(b"bad \xff\n")
    (source / "dangling.md").symlink_to(source / "nowhere.md")
    (source / "twice.md").write_bytes(b"first\n")
    (source / "twice.markdown").write_bytes(b"second\n")
    (source / "notes.txt").write_bytes(b"not Markdown")
    # Of two files that would write one output, the first in order does.
    good = dict(GOOD, **{"twice.markdown": b"second\n"})
    if big:
        # Mostly short paragraphs, a table and long lines.
        unit = b"A paragraph with *emphasis*, `code` and [a link](/x).\n\n| a | b |\n|---|---|\n"
        (source / "big.md").write_bytes(unit * (BIG // len(unit)))
        good["big.md"] = None
    return source, good


def check(source, dest, good, results):
    """Every good file's output is what markdown_to_html makes of it, and
    the failures are exactly the bad files, with their reasons."""
    for name, content in good.items():
        if content is None:
            content = (source / name).read_bytes()
        target = dest / (os.path.splitext(name)[0] + ".html")
        assert target.read_text("utf-8") == ledra.markdown_to_html(content, **OPTIONS), name
    failures = {os.path.relpath(path, source): why for path, _, why in results if why}
    assert set(failures) == set(BAD)
    for name, why in BAD.items():
        assert failures[name].startswith(why), (name, failures[name])
    assert len(results) == len(good) + len(BAD)


@pytest.mark.parametrize("scheduler", ["threads", "sync"])
def test_converts_a_folder_and_lists_the_failures(tmp_path, scheduler, capsys):
    source, good = make_folder(tmp_path)
    dest = tmp_path / "html"
    example = load_example()
    status = example.main([str(source), str(dest), "--scheduler", scheduler, "--smart",
                           "--footnotes", "--gfm", "--progress"])
    out, err = capsys.readouterr()
    assert status == 1
    assert out.startswith("%d files converted" % len(good))
    assert "; 4 failed" in out and "100% Completed" in err
    for name, why in BAD.items():
        assert "  %s: %s" % (source / name, why) in err
    check(source, dest, good, example.convert_folder(str(source), str(dest), scheduler,
                                                     OPTIONS))


def test_a_clean_folder_succeeds(tmp_path, capsys):
    (tmp_path / "a.md").write_bytes(b"*a*\n")
    example = load_example()
    assert example.main([str(tmp_path), str(tmp_path / "out"), "--extension", "table",
                         "--to", "latex", "--width", "20"]) == 0
    assert capsys.readouterr().out.startswith("1 files converted")
    assert (tmp_path / "out" / "a.tex").read_text() == "\\emph{a}\n"
    assert example.convert_folder(str(tmp_path / "none"), str(tmp_path / "out")) == []


def test_wrong_options_stop_before_any_work(tmp_path, capsys):
    example = load_example()
    with pytest.raises(SystemExit):
        example.main([str(tmp_path), str(tmp_path / "out"), "--to", "xml", "--safe"])
    assert "convert_files(to='xml'): safe= has no effect here" in capsys.readouterr().err
    with pytest.raises(SystemExit):
        example.main([str(tmp_path), str(tmp_path / "out"), "--extension", "nope"])


def test_partitions_carry_about_equal_bytes(tmp_path):
    sizes = [10**6] + [1000] * 400 + [5000] * 100
    for i, size in enumerate(sizes):
        (tmp_path / ("f%03d.md" % i)).write_bytes(b"x" * size)
    groups, refused = load_example().plan(str(tmp_path), 8)
    assert refused == [] and sorted(sum(groups, [])) == ledra.find_markdown(tmp_path)
    totals = sorted(sum(os.path.getsize(p) for p in g) for g in groups)
    # The big file stands alone; the others share out evenly.
    assert totals[-1] == 10**6 and totals[-2] - totals[0] <= 5000


# Run in a process of its own: importing dask.distributed leaves the test
# process with so many objects that the other tests' gc.collect() calls
# take three times as long.
CLUSTER_RUN = """
import json, sys
from dask.distributed import LocalCluster
sys.path.insert(0, sys.argv[1])
import dask_convert
source, dest, options = sys.argv[2:5]
with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                  dashboard_address=":0") as cluster:
    results = dask_convert.convert_folder(source, dest, cluster.scheduler_address,
                                          json.loads(options))
print(json.dumps(results))
"""


def test_on_a_local_cluster_of_two_worker_processes(tmp_path):
    if importlib.util.find_spec("distributed") is None:
        pytest.skip("dask.distributed is not installed")
    source, good = make_folder(tmp_path, big=True)
    dest = tmp_path / "html"
    run = subprocess.run([sys.executable, "-c", CLUSTER_RUN, os.path.dirname(EXAMPLE),
                          str(source), str(dest), json.dumps(OPTIONS)],
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    check(source, dest, good, json.loads(run.stdout.splitlines()[-1]))
