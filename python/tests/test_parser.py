"""Parser: input in pieces."""
import pytest

import ledra


def test_pieces_make_one_document(sample):
    parser = ledra.Parser()
    for i in range(0, len(sample), 7):
        parser.feed(sample[i:i + 7])
    doc = parser.finish()
    assert doc.to_xml(sourcepos=True) == ledra.parse(sample).to_xml(sourcepos=True)


def test_bytes_split_inside_a_character():
    data = "caf\u00e9 \u2603\n".encode()
    parser = ledra.Parser()
    for b in data:
        parser.feed(bytes([b]))
    assert parser.finish().to_html() == "<p>caf\u00e9 \u2603</p>\n"


def test_parser_is_ready_for_the_next_document():
    parser = ledra.Parser(smart=True)
    parser.feed("\"one\"")
    first = parser.finish()
    parser.feed("two")
    second = parser.finish()
    assert first.to_html() == "<p>\u201cone\u201d</p>\n"
    assert second.to_html() == "<p>two</p>\n"
    assert parser.finish().first_child is None


def test_options_and_errors():
    assert ledra.Parser(footnotes=True, extensions=[]) is not None
    with pytest.raises(TypeError, match="only keyword arguments"):
        ledra.Parser(True)
    with pytest.raises(TypeError, match="unexpected keyword argument 'smarty'"):
        ledra.Parser(smarty=True)
    with pytest.raises(ValueError, match="unknown extension: x"):
        ledra.Parser(extensions=["x"])
    with pytest.raises(TypeError, match="text must be str or bytes, not NoneType"):
        ledra.Parser().feed(None)


def test_unfinished_parser_is_freed(no_leaks):
    parser = ledra.Parser()
    parser.feed("# half a document\n\n* item")
    del parser
