"""A rendering whose output would pass the library's size limit raises
MemoryError instead of ending the process.  The module under test is built
with the library's test hooks, which lower the limit; other builds (the
wheel) skip these tests."""
import pytest

import ledra
from ledra import _ledra

pytestmark = pytest.mark.skipif(not hasattr(_ledra, "_set_output_limit"),
                                reason="built without the library's test hooks")

LIMIT = 4096
TEXT = "a *b* [c](/d)\n\n" * 1000  # some 16 KB of output in every format


@pytest.fixture(autouse=True)
def small_limit():
    last = _ledra._set_output_limit(LIMIT)
    yield
    _ledra._set_output_limit(last)


class Links(ledra.HtmlRenderer):
    def link(self, node):
        return self.render_default(node)


class Everything(ledra.HtmlRenderer):
    def document(self, node):
        return self.render_children(node)


@pytest.mark.parametrize("render,format", [
    (lambda: ledra.markdown_to_html(TEXT), "HTML"),
    (lambda: ledra.markdown_to_html(TEXT, extensions=["table"]), "HTML"),
    (lambda: ledra.parse(TEXT).to_html(), "HTML"),
    (lambda: ledra.parse(TEXT).to_xml(), "XML"),
    (lambda: ledra.parse(TEXT).to_commonmark(), "CommonMark"),
    (lambda: ledra.parse(TEXT).to_latex(), "LaTeX"),
    (lambda: ledra.parse(TEXT).to_man(), "man"),
    (lambda: ledra.parse(TEXT).to_plaintext(), "plain text"),
    (lambda: ledra.parse(TEXT).to_html(renderer=Links()), "HTML"),
    (lambda: ledra.markdown_to_html(TEXT, renderer=Everything()), "HTML"),
])
def test_output_past_the_limit_raises(render, format):
    with pytest.raises(MemoryError, match="^the %s output would pass 1073741823 bytes"
                                          % format):
        render()
    # Small outputs still render.
    assert ledra.markdown_to_html("*x*") == "<p><em>x</em></p>\n"


def test_a_file_past_the_limit_fails_alone(tmp_path):
    (tmp_path / "big.md").write_text(TEXT)
    (tmp_path / "small.md").write_text("*x*")
    big, small = ledra.convert_files([tmp_path / "big.md", tmp_path / "small.md"],
                                     tmp_path / "out")
    assert isinstance(big.error, MemoryError) and small.ok
    assert not (tmp_path / "out" / "big.html").exists()
