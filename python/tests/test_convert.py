"""markdown_to_html and parse: options, input types and argument errors."""
import pytest

import ledra

OPTION_CASES = [
    ("plain", "*a*\n", {}, "<p><em>a</em></p>\n"),
    ("smart", "\"a\" -- b...\n", {"smart": True}, "<p>\u201ca\u201d \u2013 b\u2026</p>\n"),
    ("smart off", "\"a\"\n", {"smart": False}, "<p>&quot;a&quot;</p>\n"),
    ("safe", "<b>x</b>\n\n[a](javascript:x)\n", {"safe": True},
     "<p><!-- raw HTML omitted -->x<!-- raw HTML omitted --></p>\n<p><a href=\"\">a</a></p>\n"),
    ("unsafe", "<b>x</b>\n", {}, "<p><b>x</b></p>\n"),
    ("sourcepos", "a\n", {"sourcepos": True}, "<p data-sourcepos=\"1:1-1:1\">a</p>\n"),
    ("hardbreaks", "a\nb\n", {"hardbreaks": True}, "<p>a<br />\nb</p>\n"),
    ("nobreaks", "a\nb\n", {"nobreaks": True}, "<p>a b</p>\n"),
    ("footnotes", "a[^1]\n\n[^1]: n\n", {"footnotes": True},
     "<p>a<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">[1]</a></sup></p>\n"
     "<section class=\"footnotes\">\n<ol>\n<li id=\"fn1\">\n"
     "<p>n <a href=\"#fnref1\" class=\"footnote-backref\">\u21a9</a></p>\n</li>\n</ol>\n</section>\n"),
    ("no footnotes", "a[^1]\n\n[^1]: n\n", {}, "<p>a<a href=\"n\">^1</a></p>\n"),
    ("no extensions", "*a*\n", {"extensions": ()}, "<p><em>a</em></p>\n"),
]


@pytest.mark.parametrize("markdown,options,html",
                         [c[1:] for c in OPTION_CASES], ids=[c[0] for c in OPTION_CASES])
def test_options(markdown, options, html):
    assert ledra.markdown_to_html(markdown, **options) == html
    # A tree renders with the options it was parsed with.
    assert ledra.parse(markdown, **options).to_html() == html
    parser = ledra.Parser(**options)
    parser.feed(markdown)
    assert parser.finish().to_html() == html


@pytest.mark.parametrize("text", ["# \u00e9t\u00e9 \u2603\n", b"# \xc3\xa9t\xc3\xa9 \xe2\x98\x83\n",
                                  bytearray(b"# \xc3\xa9t\xc3\xa9 \xe2\x98\x83\n"),
                                  memoryview(b"# \xc3\xa9t\xc3\xa9 \xe2\x98\x83\n")])
def test_str_and_bytes_input(text):
    assert ledra.markdown_to_html(text) == "<h1>\u00e9t\u00e9 \u2603</h1>\n"
    assert ledra.parse(text).first_child.first_child.literal == "\u00e9t\u00e9 \u2603"


def test_invalid_utf8_and_nul_bytes_still_convert():
    assert ledra.markdown_to_html(b"\xff *a*\x00") == "<p>\ufffd <em>a</em>\ufffd</p>\n"
    assert ledra.markdown_to_html(b"\xff", validate_utf8=True) == "<p>\ufffd</p>\n"


def test_empty_input():
    assert ledra.markdown_to_html("") == ""
    assert ledra.parse(b"").first_child is None


ERROR_CASES = [
    ("not text", lambda: ledra.markdown_to_html(3), TypeError, "text must be str or bytes, not int"),
    ("no text", lambda: ledra.parse(), TypeError, "takes 1 positional argument"),
    ("two texts", lambda: ledra.parse("a", "b"), TypeError, "takes 1 positional argument"),
    ("unknown keyword", lambda: ledra.markdown_to_html("a", smrt=True), TypeError,
     "markdown_to_html() got an unexpected keyword argument 'smrt'"),
    ("width is not a parse option", lambda: ledra.parse("a", width=3), TypeError,
     "parse(): width= has no effect here"),
    ("unknown extension", lambda: ledra.markdown_to_html("a", extensions=["nope"]), ValueError,
     "unknown extension: nope"),
    ("extensions as one string", lambda: ledra.parse("a", extensions="table"), TypeError,
     "sequence of names, not a string"),
    ("extension not a name", lambda: ledra.parse("a", extensions=[1]), TypeError,
     "extension names must be str, not int"),
    ("extensions not iterable", lambda: ledra.parse("a", extensions=1), TypeError,
     "sequence of names, not int"),
    ("lone surrogate", lambda: ledra.parse("\udc80"), UnicodeEncodeError, "surrogate"),
    ("option truth fails", lambda: ledra.parse("a", smart=_NoBool()), RuntimeError, "no truth"),
]


class _NoBool:
    def __bool__(self):
        raise RuntimeError("no truth")


@pytest.mark.parametrize("call,exc,message", [c[1:] for c in ERROR_CASES],
                         ids=[c[0] for c in ERROR_CASES])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert message in str(info.value)


def test_the_module_uses_the_stable_abi():
    # One build serves CPython 3.8 and every later version.
    assert ledra._ledra.__file__.endswith("_ledra.abi3.so")


def test_version():
    assert ledra.library_version.startswith("0.28.3")
    assert ledra.__version__ == "0.28.3"


@pytest.mark.parametrize("piece", [
    b"plain ascii *text*\n\n",
    b"caf\xc3\xa9 \xe2\x82\xac twelve\n\n",                  # Latin-1 and BMP
    "emoji \U0001f600 and \u00e9\n\n".encode(),
    b"bad \xff, a surrogate \xed\xa0\x80, overlong \xc0\x80, \xf4\x90\x80\x80 \xc3\xa9\n\n",
])
def test_large_outputs_decode_like_small_ones(piece):
    # Large outputs take another decoding road than small ones.
    count = 200000 // len(piece)
    assert ledra.markdown_to_html(piece * count) == ledra.markdown_to_html(piece) * count
    assert ledra.parse(piece * count).to_html() == ledra.parse(piece).to_html() * count
