"""convert_files() and find_markdown(): many files, each its own document;
a file that fails does not stop the others."""
import errno
import os

import pytest

import ledra

GOOD = {
    "index.md": b"# Home\n\n\"quoted\" -- [link](/x)\n",
    "guide/intro.markdown": b"* one\n* two\n\n~~gone~~\n",
    "guide/deep/notes.md": "caf\u00e9 [^1]\n\n[^1]: note\n".encode(),
    "empty.md": b"",
    "no-newline.md": b"<b>raw</b>",
}


@pytest.fixture
def folder(tmp_path):
    """A folder of good files, the files that fail, and one that is not
    Markdown."""
    source = tmp_path / "md"
    for name, content in GOOD.items():
        path = source / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    (source / "bad-utf8.md").write_bytes(b"ok\n\ncaf\xe9\n")
    (source / "dir.md").mkdir()
    (source / "dir.md" / "inside.md").write_bytes(b"inside\n")
    (source / "dangling.md").symlink_to(source / "nowhere.md")
    os.mkfifo(source / "fifo.md")
    (source / "notes.txt").write_bytes(b"not Markdown")
    return source


FAILURES = {
    "bad-utf8.md": (ValueError, "not UTF-8: invalid byte at offset 7"),
    "dir.md": (IsADirectoryError, "[Errno 21] Is a directory: "),
    "dangling.md": (FileNotFoundError, "[Errno 2] Symbolic link to a missing file: "),
    "fifo.md": (OSError, "[Errno 22] Not a regular file: "),
}


def test_find_markdown_lists_what_is_named_markdown(folder):
    found = [os.path.relpath(p, folder) for p in ledra.find_markdown(folder)]
    assert found == sorted(list(GOOD) + list(FAILURES) + ["dir.md/inside.md"])


@pytest.mark.parametrize("jobs", [1, 4])
def test_converts_each_file_and_reports_each_failure(folder, tmp_path, jobs):
    out = tmp_path / "html"
    paths = ledra.find_markdown(folder)
    results = ledra.convert_files(paths, out, jobs=jobs, smart=True, footnotes=True,
                                  extensions=["strikethrough"])
    assert [r.path for r in results] == paths
    by_name = {os.path.relpath(r.path, folder): r for r in results}
    for name, content in list(GOOD.items()) + [("dir.md/inside.md", b"inside\n")]:
        result = by_name[name]
        target = out / (os.path.splitext(name)[0] + ".html")
        assert (result.ok, result.target) == (True, str(target))
        html = ledra.markdown_to_html(content, smart=True, footnotes=True,
                                      extensions=["strikethrough"])
        assert target.read_text("utf-8") == html
        assert result.size == len(html.encode())
    for name, (exc, message) in FAILURES.items():
        result = by_name[name]
        assert not result.ok and type(result.error) is exc, name
        assert str(result.error).startswith(message), name
        if isinstance(result.error, OSError):
            assert result.error.filename == str(folder / name)
    # Nothing half-written is left, and failures write nothing.
    written = sorted(os.path.relpath(os.path.join(d, f), out)
                     for d, _, files in os.walk(out) for f in files)
    assert written == sorted(os.path.splitext(n)[0] + ".html"
                             for n in list(GOOD) + ["dir.md/inside.md"])


def test_validate_utf8_converts_text_that_is_not_utf8(folder, tmp_path):
    [result] = ledra.convert_files([folder / "bad-utf8.md"], tmp_path, validate_utf8=True)
    assert result.ok and (tmp_path / "bad-utf8.html").read_text() == "<p>ok</p>\n<p>caf\ufffd</p>\n"


@pytest.mark.parametrize("to,suffix,method", [
    ("xml", ".xml", "to_xml"), ("commonmark", ".md", "to_commonmark"),
    ("latex", ".tex", "to_latex"), ("man", ".1", "to_man"),
    ("plaintext", ".txt", "to_plaintext")])
def test_every_format(folder, tmp_path, to, suffix, method):
    options = {} if to == "xml" else {"width": 12}
    [result] = ledra.convert_files([folder / "index.md"], tmp_path, to=to, **options)
    text = (tmp_path / ("index" + suffix)).read_text()
    assert result.ok and text == getattr(ledra.parse(GOOD["index.md"]), method)(**options)


def test_places_under_root(folder, tmp_path):
    out = tmp_path / "out"
    [deep] = ledra.convert_files([folder / "guide/deep/notes.md"], out)
    assert deep.target == str(out / "notes.html")
    [deep, home] = ledra.convert_files([folder / "guide/deep/notes.md", folder / "index.md"],
                                       out)
    assert (deep.target, home.target) == (str(out / "guide/deep/notes.html"),
                                          str(out / "index.html"))
    [outside] = ledra.convert_files([folder / "index.md"], out, root=folder / "guide")
    assert isinstance(outside.error, ValueError) and "is not under" in str(outside.error)


def test_two_files_that_would_write_one_output(tmp_path):
    (tmp_path / "a.md").write_bytes(b"md\n")
    (tmp_path / "a.markdown").write_bytes(b"markdown\n")
    first, second = ledra.convert_files([tmp_path / "a.markdown", tmp_path / "a.md"],
                                        tmp_path / "out")
    assert first.ok and (tmp_path / "out/a.html").read_text() == "<p>markdown</p>\n"
    assert str(second.error) == "%s is written from %s already" % (first.target, first.path)


def test_an_output_that_cannot_be_written_names_the_output(folder, tmp_path):
    (tmp_path / "out").write_bytes(b"a file where a directory should be")
    [result] = ledra.convert_files([folder / "index.md"], tmp_path / "out" / "sub")
    assert result.error.errno == errno.ENOTDIR
    assert result.error.filename == str(tmp_path / "out" / "sub" / "index.html")


@pytest.mark.parametrize("call,exc,message", [
    (lambda o: ledra.convert_files([], o, to="pdf"), ValueError, "unknown format 'pdf'"),
    (lambda o: ledra.convert_files([], o, to="latex", safe=True), TypeError,
     "convert_files(to='latex'): safe= has no effect here"),
    (lambda o: ledra.convert_files([], o, smrt=True), TypeError, "unexpected keyword argument"),
    (lambda o: ledra.convert_files("a.md", o), TypeError, "a sequence of paths, not one path"),
    (lambda o: ledra.convert_files([], o, renderer=ledra.HtmlRenderer()), TypeError,
     "renderer= and highlight= are for to_html() and markdown_to_html()"),
])
def test_wrong_arguments_raise_at_once(tmp_path, call, exc, message):
    with pytest.raises(exc) as info:
        call(tmp_path)
    assert message in str(info.value)
