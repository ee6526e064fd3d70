"""A tree renders with the options it was parsed with; a keyword on a
to_*() method overrides them for that call; a keyword that has no effect
where it is given is refused, naming where it belongs."""
import pytest

import ledra

SCRIPT = "<script>x</script>\n\n[a](javascript:x)\n"
SCRIPT_SAFE = "<!-- raw HTML omitted -->\n<p><a href=\"\">a</a></p>\n"
SCRIPT_RAW = "<script>x</script>\n<p><a href=\"javascript:x\">a</a></p>\n"


def parsed(text, **options):
    """The trees of text from parse() and from Parser()."""
    yield ledra.parse(text, **options)
    parser = ledra.Parser(**options)
    parser.feed(text)
    yield parser.finish()


@pytest.mark.parametrize("doc", parsed(SCRIPT, safe=True), ids=["parse", "Parser"])
def test_a_tree_parsed_safe_renders_safe(doc):
    assert doc.to_html() == SCRIPT_SAFE
    # The call's keyword wins for that call only.
    assert doc.to_html(safe=False) == SCRIPT_RAW
    assert doc.to_html() == SCRIPT_SAFE
    # None, the signature's default, is what the tree was parsed with.
    assert doc.to_html(safe=None, extensions=None) == SCRIPT_SAFE


def test_a_part_of_a_tree_keeps_its_options():
    doc = ledra.parse("<b>x</b>\n\n<div>y</div>\n", safe=True, extensions=["tagfilter"])
    second = doc.last_child
    second.unlink()
    assert second.to_html() == "<!-- raw HTML omitted -->\n"
    doc.first_child.replace(ledra.Node(ledra.NodeType.THEMATIC_BREAK))
    assert doc.to_html() == "<hr />\n"
    # A made node has no options of its own.
    made = ledra.Node(ledra.NodeType.HTML_BLOCK)
    made.literal = "<b>"
    assert made.to_html() == "<b>\n"


REMEMBERED = [
    # (text, parse options, render method, its output)
    ("a\nb\n", {"hardbreaks": True}, "to_html", "<p>a<br />\nb</p>\n"),
    ("a\nb\n", {"nobreaks": True}, "to_plaintext", "a b\n"),
    ("a\nb\n", {"hardbreaks": True}, "to_commonmark", "a  \nb\n"),
    ("a\n", {"sourcepos": True}, "to_html", "<p data-sourcepos=\"1:1-1:1\">a</p>\n"),
    ("```py\nx\n```\n", {"pre_lang": True}, "to_html", "<pre lang=\"py\"><code>x\n</code></pre>\n"),
    # A smart reader would curl the quote that the text keeps straight.
    ("\\\"a\n", {"smart": True}, "to_commonmark", "\\\"a\n"),
    ("\\\"a\n", {}, "to_commonmark", "\"a\n"),
]


@pytest.mark.parametrize("text,options,method,output", REMEMBERED)
def test_every_renderer_applies_the_remembered_options(text, options, method, output):
    for doc in parsed(text, **options):
        assert getattr(doc, method)() == output


def test_xml_keeps_source_positions():
    assert 'sourcepos="1:1-1:1"' in ledra.parse("a", sourcepos=True).to_xml()
    assert "sourcepos" not in ledra.parse("a", sourcepos=True).to_xml(sourcepos=False)


PARSING = "parsing (parse(), Parser(), markdown_to_html())"
HTML = "HTML output (to_html(), markdown_to_html())"
TEXT = "the text formats (to_latex(), to_man(), to_plaintext())"
MISPLACED = [
    (lambda d: d.to_html(smart=True),
     "to_html(): smart= has no effect here; it applies to " + PARSING
     + " and CommonMark output (to_commonmark())"),
    (lambda d: d.to_html(footnotes=False), "to_html(): footnotes= has no effect here; it "
     "applies to " + PARSING),
    (lambda d: d.to_html(width=3), "to_html(): width= has no effect here; it applies to "
     "CommonMark output (to_commonmark()) and " + TEXT),
    (lambda d: d.to_xml(safe=True), "to_xml(): safe= has no effect here; it applies to " + HTML),
    (lambda d: d.to_xml(extensions=()), "to_xml(): extensions= has no effect here; it "
     "applies to " + PARSING + " and " + HTML),
    (lambda d: d.to_latex(sourcepos=True), "to_latex(): sourcepos= has no effect here; it "
     "applies to " + PARSING + ", " + HTML + " and XML output (to_xml())"),
    (lambda d: d.to_commonmark(pre_lang=True), "to_commonmark(): pre_lang= has no effect "
     "here; it applies to " + HTML),
    (lambda d: d.to_man(validate_utf8=True), "to_man(): validate_utf8= has no effect here"),
    (lambda d: d.to_plaintext(liberal_html_tag=True), "to_plaintext(): liberal_html_tag= "
     "has no effect here; it applies to " + PARSING + " and CommonMark output"),
    (lambda d: ledra.markdown_to_html("a", width=3), "markdown_to_html(): width= has no "
     "effect here"),
    (lambda d: ledra.parse("a", width=3), "parse(): width= has no effect here"),
    (lambda d: ledra.Parser(width=3), "Parser(): width= has no effect here"),
]


@pytest.mark.parametrize("call,message", MISPLACED)
def test_a_keyword_without_effect_says_where_it_belongs(call, message):
    with pytest.raises(TypeError) as info:
        call(ledra.parse("a"))
    assert str(info.value).startswith(message)


def test_render_keywords_that_apply():
    doc = ledra.parse("a\nb\n")
    assert doc.to_commonmark(smart=True, liberal_html_tag=True, hardbreaks=True) == "a  \nb\n"
    assert doc.to_xml(sourcepos=True).count("sourcepos=") == 4
    assert doc.to_html(safe=True, sourcepos=False, nobreaks=True, pre_lang=True,
                       extensions=["tagfilter"]) == "<p>a b</p>\n"
