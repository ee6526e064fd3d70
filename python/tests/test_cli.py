"""python -m ledra, the command line."""
import io
import os
import subprocess
import sys

import pytest

import ledra
from ledra.__main__ import main


def run(argv, capsysbinary, stdin=b""):
    sys.stdin = io.TextIOWrapper(io.BytesIO(stdin))
    try:
        status = main(argv)
    except SystemExit as end:
        status = end.code
    finally:
        sys.stdin = sys.__stdin__
    out, err = capsysbinary.readouterr()
    return status, out.decode(), err.decode()


@pytest.fixture
def files(tmp_path):
    (tmp_path / "a.md").write_bytes(b"# T1\n```\nunclosed")
    (tmp_path / "b.md").write_bytes(b"# T2\n")
    (tmp_path / "c.md").write_bytes(b"~~x~~ www.example.com\n\n\"q\" <b>s</b>\n")
    return tmp_path


CASES = [
    # (arguments, standard input, output)
    ([], b"*a*\n", "<p><em>a</em></p>\n"),
    (["-"], b"\"a\" -- b\n", "<p>&quot;a&quot; -- b</p>\n"),
    (["--smart", "--safe", "c.md"], b"",
     "<p>~~x~~ www.example.com</p>\n<p>\u201cq\u201d <!-- raw HTML omitted -->s"
     "<!-- raw HTML omitted --></p>\n"),
    (["--gfm", "c.md"], b"",
     "<p><del>x</del> <a href=\"http://www.example.com\">www.example.com</a></p>\n"
     "<p>&quot;q&quot; <b>s</b></p>\n"),
    (["--extension", "strikethrough", "c.md"], b"", None),
    (["--to", "commonmark", "--width", "5", "-"], b"aaa bbb ccc\n", "aaa\nbbb\nccc\n"),
    (["--to", "xml", "--sourcepos", "-"], b"a", None),
    (["--to", "man", "--hardbreaks", "-"], b"a\nb\n", ".PP\na\n.PD 0\n.P\n.PD\nb\n"),
    (["--list-extensions"], b"", "\n".join(ledra.EXTENSIONS) + "\n"),
]


@pytest.mark.parametrize("argv,stdin,expected", CASES)
def test_renders_as_asked(argv, stdin, expected, files, capsysbinary, monkeypatch):
    monkeypatch.chdir(files)
    status, out, err = run(argv, capsysbinary, stdin)
    assert (status, err) == (0, "")
    if expected is None:
        # The same as the library's own call.
        options = {a.lstrip("-").replace("-", "_"): True for a in argv
                   if a.startswith("--") and a not in ("--to", "--extension")}
        text = stdin or open(argv[-1], "rb").read()
        to = argv[argv.index("--to") + 1] if "--to" in argv else "html"
        extensions = [argv[argv.index("--extension") + 1]] if "--extension" in argv else []
        options.pop(to, None)
        expected = getattr(ledra.parse(text, extensions=extensions, **options), "to_" + to)()
    assert out == expected


def test_each_file_ends_its_last_line(files, capsysbinary, monkeypatch):
    monkeypatch.chdir(files)
    status, out, _ = run(["a.md", "b.md"], capsysbinary)
    # The unclosed fence still runs on (one document), but "# T2" starts
    # a line of its own.
    assert status == 0 and out == "<h1>T1</h1>\n<pre><code>unclosed\n# T2\n</code></pre>\n"
    status, out, _ = run(["b.md", "b.md"], capsysbinary)
    assert out == "<h1>T2</h1>\n<h1>T2</h1>\n"


def test_output_file(files, capsysbinary):
    status, out, _ = run(["-o", str(files / "out.html"), str(files / "b.md")], capsysbinary)
    assert (status, out) == (0, "")
    assert (files / "out.html").read_text() == "<h1>T2</h1>\n"


@pytest.mark.parametrize("argv,status,message", [
    (["--to", "pdf"], 2, "argument --to: invalid choice: 'pdf'"),
    (["--width", "-1"], 2, "invalid width '-1'"),
    (["--width", "2147483648"], 2, "invalid width '2147483648'"),
    (["--extension", "nope"], 2, "unknown extension 'nope' (available: "),
    (["--saf"], 2, "unrecognized arguments: --saf"),
    (["--safe", "--to", "latex"], 2, "--safe has no effect on latex output"),
    (["--width", "3", "--safe", "--to", "xml"], 2, "--safe and --width have no effect on xml "
     "output"),
    (["missing.md"], 1, "python -m ledra: cannot read missing.md: No such file or directory"),
    (["."], 1, "python -m ledra: cannot read .: Is a directory"),
])
def test_errors(argv, status, message, files, capsysbinary, monkeypatch):
    monkeypatch.chdir(files)
    got, out, err = run(argv, capsysbinary)
    assert (got, out) == (status, "")
    assert message in err


def test_runs_as_a_module(files):
    result = subprocess.run([sys.executable, "-m", "ledra", "--version"], capture_output=True,
                            text=True, env=os.environ)
    assert result.returncode == 0
    assert result.stdout == "python -m ledra %s (library %s)\n" % (ledra.__version__,
                                                                    ledra.library_version)
    result = subprocess.run([sys.executable, "-m", "ledra", "--to", "plaintext"],
                            input=b"# caf\xc3\xa9 \xff\n", capture_output=True)
    assert (result.returncode, result.stdout) == (0, "caf\u00e9 \ufffd\n".encode())
