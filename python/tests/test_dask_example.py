"""The Dask example converts a small folder."""
import importlib.util
import os

import pytest

import ledra

pytest.importorskip("dask.bag")

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "dask_convert.py")


def load_example():
    spec = importlib.util.spec_from_file_location("dask_convert", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.parametrize("scheduler", ["threads", "sync"])
def test_converts_a_folder(tmp_path, scheduler, capsys):
    source, dest = tmp_path / "md", tmp_path / "html"
    files = {"index.md": "# Home\n\n\"quoted\"\n", "guide/intro.md": "* one\n* two\n",
             "guide/deep/x.md": b"caf\xc3\xa9 [^1]\n\n[^1]: note\n", "notes.txt": "not markdown"}
    for name, content in files.items():
        path = source / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
    example = load_example()
    assert example.main([str(source), str(dest), "--scheduler", scheduler, "--smart",
                         "--footnotes"]) == 0
    assert "3 files" in capsys.readouterr().out
    for name, content in files.items():
        target = dest / (os.path.splitext(name)[0] + ".html")
        if not name.endswith(".md"):
            assert not target.exists()
            continue
        assert target.read_text("utf-8") == ledra.markdown_to_html(content, smart=True,
                                                                   footnotes=True)


def test_empty_folder(tmp_path):
    assert load_example().convert_folder(str(tmp_path), str(tmp_path / "out")) == []
