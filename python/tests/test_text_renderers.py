"""The text renderers: CommonMark, LaTeX, man and plain text."""
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import ledra
from test_properties import markdown_text

SAMPLE = "# Title\n\nSome *emphasis* and a [link](/u).\n\n- one\n- two\n"


@pytest.mark.parametrize("method,expect", [
    ("to_commonmark", "# Title"),
    ("to_latex", "\\section{Title}"),
    ("to_man", ".SH\nTitle"),
    ("to_plaintext", "Title\n\nSome emphasis and a link."),
])
def test_formats(method, expect):
    out = getattr(ledra.parse(SAMPLE), method)()
    assert expect in out


def test_width_wraps_and_is_checked():
    doc = ledra.parse("word " * 40)
    assert max(map(len, doc.to_commonmark(width=20).splitlines())) <= 20
    assert len(doc.to_plaintext().splitlines()) == 1
    for width in (-1, 2**31, 2**70):
        with pytest.raises(ValueError, match=r"^width must be 0 to 2147483647 \(0: no wrapping\)$"):
            doc.to_man(width=width)
    assert doc.to_commonmark(width=2**31 - 1) == doc.to_commonmark()


def test_any_node_renders():
    emph = ledra.parse(SAMPLE).first_child.next.first_child.next
    assert emph.to_commonmark() == "*emphasis*\n"


@settings(max_examples=300)
@given(markdown_text, st.sampled_from([0, 30]))
def test_commonmark_round_trip(text, width):
    # Rendering as CommonMark and parsing again gives the same document; with
    # a width, soft breaks become spaces (and wrapping makes new ones).
    doc = ledra.parse(text)
    again = ledra.parse(doc.to_commonmark(width=width))
    assert again.to_html(nobreaks=True) == doc.to_html(nobreaks=True)


def test_round_trip_of_a_leading_hard_break():
    doc = ledra.parse("\\\n*")
    assert ledra.parse(doc.to_commonmark()).to_html() == doc.to_html()
