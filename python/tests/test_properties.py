"""Property tests: any input parses and renders; pieces make the same tree."""
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import ledra

# Markdown-heavy text: the constructs' own characters come up often, so the
# block and inline parsers see far more than plain prose.
MARKDOWN_ALPHABET = st.sampled_from(
    list("*_`#>-+=|[]()!<>&;:\\\"'~ \t\n\r.1aZ\u00e9\u2603") + ["    ", "\n\n", "```", "[^"])
markdown_text = st.lists(MARKDOWN_ALPHABET, max_size=200).map("".join)
any_text = st.one_of(markdown_text, st.text(max_size=300))
option_sets = st.fixed_dictionaries({}, optional={
    name: st.booleans() for name in ("smart", "footnotes", "safe", "sourcepos", "hardbreaks",
                                     "nobreaks", "validate_utf8", "liberal_html_tag")})

extension_sets = st.lists(st.sampled_from(ledra.EXTENSIONS), unique=True).map(tuple)

SETTINGS = settings(max_examples=300, suppress_health_check=[HealthCheck.too_slow])


@SETTINGS
@given(any_text, option_sets, extension_sets)
def test_any_text_parses_and_renders(text, options, extensions):
    html = ledra.markdown_to_html(text, extensions=extensions, **options)
    doc = ledra.parse(text, extensions=extensions, **options)
    assert doc.to_html() == html
    assert doc.to_xml().startswith('<?xml version="1.0"')
    for fmt in (doc.to_commonmark, doc.to_latex, doc.to_man, doc.to_plaintext):
        assert isinstance(fmt(width=20), str)
    for entering, node in doc.walk():
        assert isinstance(node.type_name, str)


@SETTINGS
@given(st.binary(max_size=300))
def test_any_bytes_parse_and_render(data):
    assert isinstance(ledra.markdown_to_html(data), str)
    assert ledra.parse(data, validate_utf8=True).to_xml()


@SETTINGS
@given(st.one_of(markdown_text.map(str.encode), st.binary(max_size=200)),
       st.lists(st.integers(min_value=0, max_value=400), max_size=8), option_sets,
       extension_sets)
def test_pieces_give_the_same_tree(data, cuts, options, extensions):
    whole = ledra.parse(data, extensions=extensions, **options).to_xml(sourcepos=True)
    parser = ledra.Parser(extensions=extensions, **options)
    start = 0
    for cut in sorted(c % (len(data) + 1) for c in cuts):
        parser.feed(data[start:cut])
        start = cut
    parser.feed(data[start:])
    assert parser.finish().to_xml(sourcepos=True) == whole
