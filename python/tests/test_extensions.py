"""The syntax extensions: each through every road (one call, parse, Parser
in pieces), the tag filter kept with the tree, errors, and threads."""
from concurrent.futures import ThreadPoolExecutor

import pytest

import ledra

GFM = ("table", "strikethrough", "tasklist", "autolink", "tagfilter")
ALL = GFM + ("heading_ids", "front_matter", "math")

BOX = '<input disabled="" type="checkbox">'
CHECKED = '<input checked="" disabled="" type="checkbox">'

CASES = [
    # name, markdown, extensions, html
    ("table", "| a | b |\n|:-|-:|\n| x | y |\n", ["table"],
     "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n"
     "</tr>\n</thead>\n<tbody>\n<tr>\n<td align=\"left\">x</td>\n"
     "<td align=\"right\">y</td>\n</tr>\n</tbody>\n</table>\n"),
    ("table: short row padded, inline content", "a | b\n--|--\n*x*\n", ["table"],
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n"
     "<tr>\n<td><em>x</em></td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"),
    ("table: escaped pipe", "| a |\n|---|\n| `x\\|y` |\n", ["table"],
     "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n"
     "<tr>\n<td><code>x|y</code></td>\n</tr>\n</tbody>\n</table>\n"),
    ("table off", "| a |\n|---|\n", [], "<p>| a |\n|---|</p>\n"),
    ("strikethrough", "~~a~~ and ~b~\n", ["strikethrough"],
     "<p><del>a</del> and <del>b</del></p>\n"),
    ("strikethrough: three tildes stay text", "x ~~~a~~~ x\n", ["strikethrough"],
     "<p>x ~~~a~~~ x</p>\n"),
    ("strikethrough off", "~~a~~\n", [], "<p>~~a~~</p>\n"),
    ("tasklist", "- [ ] a\n- [x] b\n", ["tasklist"],
     "<ul>\n<li>" + BOX + " a</li>\n<li>" + CHECKED + " b</li>\n</ul>\n"),
    ("tasklist off", "- [x] b\n", [], "<ul>\n<li>[x] b</li>\n</ul>\n"),
    ("autolink", "see www.a.com, or https://b.org/x?y. mail c@d.io\n", ["autolink"],
     "<p>see <a href=\"http://www.a.com\">www.a.com</a>, or "
     "<a href=\"https://b.org/x?y\">https://b.org/x?y</a>. mail "
     "<a href=\"mailto:c@d.io\">c@d.io</a></p>\n"),
    ("autolink: not inside code", "`www.a.com`\n", ["autolink"],
     "<p><code>www.a.com</code></p>\n"),
    ("autolink off", "www.a.com\n", [], "<p>www.a.com</p>\n"),
    ("tagfilter", "a <script>x</script> <b>y</b>\n", ["tagfilter"],
     "<p>a &lt;script>x&lt;/script> <b>y</b></p>\n"),
    ("tagfilter: blocks", "<style>\np {}\n</style>\n", ["tagfilter"],
     "&lt;style>\np {}\n&lt;/style>\n"),
    ("tagfilter off", "a <script>x</script>\n", [], "<p>a <script>x</script></p>\n"),
    ("heading_ids", "# Hello, World!\n## Hello, World!\n", ["heading_ids"],
     '<h1 id="hello-world">Hello, World!</h1>\n<h2 id="hello-world-1">Hello, World!</h2>\n'),
    ("heading_ids off", "# a\n", [], "<h1>a</h1>\n"),
    ("front_matter", "---\ntitle: T\n---\nbody\n", ["front_matter"], "<p>body</p>\n"),
    ("front_matter: unclosed is none", "---\ntitle: T\n", ["front_matter"],
     "<hr />\n<p>title: T</p>\n"),
    ("math", "$x^2$ and $$y$$ but $5 and $6\n", ["math"],
     '<p><span class="math math-inline">\\(x^2\\)</span> and '
     '<span class="math math-display">\\[y\\]</span> but $5 and $6</p>\n'),
    ("math off", "$x$\n", [], "<p>$x$</p>\n"),
    ("all together", "| ~~a~~ |\n|--|\n| www.b.com |\n", list(GFM),
     "<table>\n<thead>\n<tr>\n<th><del>a</del></th>\n</tr>\n</thead>\n<tbody>\n"
     "<tr>\n<td><a href=\"http://www.b.com\">www.b.com</a></td>\n</tr>\n</tbody>\n</table>\n"),
]


@pytest.mark.parametrize("markdown,extensions,html", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_each_extension_on_every_road(markdown, extensions, html, no_leaks):
    assert ledra.markdown_to_html(markdown, extensions=extensions) == html
    assert ledra.parse(markdown, extensions=tuple(extensions)).to_html() == html
    parser = ledra.Parser(extensions=iter(extensions))
    for i in range(0, len(markdown), 3):
        parser.feed(markdown[i:i + 3])
    assert parser.finish().to_html() == html


def test_the_names_are_listed():
    assert ledra.EXTENSIONS == ALL
    assert "EXTENSIONS" in ledra.__all__


@pytest.mark.parametrize("call", [
    lambda: ledra.markdown_to_html("a", extensions=["table", "tables"]),
    lambda: ledra.parse("a", extensions=["Table"]),
    lambda: ledra.Parser(extensions=[""]),
    lambda: ledra.parse("a").to_html(extensions=["nope"]),
])
def test_an_unknown_name_is_a_value_error_naming_the_choices(call):
    with pytest.raises(ValueError, match=r"unknown extension: \S* \(available: "
                       r"table, strikethrough, tasklist, autolink, tagfilter, "
                       r"heading_ids, front_matter, math\)"):
        call()


def test_the_tree_keeps_its_tag_filter(no_leaks):
    doc = ledra.parse("> <xmp>\n\n<b>\n", extensions=["tagfilter"])
    assert doc.to_html() == "<blockquote>\n&lt;xmp>\n</blockquote>\n<b>\n"
    # The call's own list replaces the tree's; () turns the filter off.
    assert doc.to_html(extensions=()) == "<blockquote>\n<xmp>\n</blockquote>\n<b>\n"
    # A part taken out of the tree keeps it, and so does a node replaced.
    quote = doc.first_child
    quote.unlink()
    assert quote.to_html() == "<blockquote>\n&lt;xmp>\n</blockquote>\n"
    block = quote.first_child
    block.replace(ledra.Node(ledra.NodeType.THEMATIC_BREAK))
    assert block.to_html() == "&lt;xmp>\n"
    assert quote.to_html() == "<blockquote>\n<hr />\n</blockquote>\n"
    assert ledra.parse("<xmp>\n").to_html() == "<xmp>\n"


def test_extension_nodes_in_the_tree(no_leaks):
    doc = ledra.parse("| a | b |\n|---|:-:|\n| ~~x~~ |\n",
                      extensions=["table", "strikethrough"])
    table = doc.first_child
    assert table.type_name == "table"
    assert isinstance(table.type, int) and not isinstance(table.type, ledra.NodeType)
    assert [row.type_name for row in table] == ["table_header", "table_row"]
    # The short row holds the one cell of its source; renderers complete it.
    cells = list(table.last_child)
    assert [c.type_name for c in cells] == ["table_cell"]
    assert cells[0].first_child.type_name == "strikethrough"
    names = [n.type_name for entering, n in doc.walk() if entering]
    assert names.count("table_cell") == 3
    # Every format writes the table; CommonMark writes it back aligned.
    assert doc.to_commonmark() == "| a     | b   |\n| ----- | :-: |\n| ~~x~~ |\n"
    assert "<table>" in doc.to_xml() and "table_cell" in doc.to_xml()
    assert doc.to_plaintext() == "a | b\nx | \n"
    assert "\\begin{tabular}{lc}" in doc.to_latex()
    assert ".TS" in doc.to_man()
    # Editing: a row moved to a new table is freed with it, once.
    row = table.last_child
    row.unlink()
    del row, cells, table, doc


def test_threads_parse_with_extensions_in_parallel(sample):
    texts = [("| a | b |\n|---|---|\n| ~~%d~~ | www.x%d.com |\n\n- [x] <script>\n\n" % (i, i))
             * (i + 1) + sample for i in range(48)]
    serial = [ledra.markdown_to_html(t, extensions=ALL) for t in texts]
    with ThreadPoolExecutor(8) as pool:
        for _ in range(3):
            parallel = list(pool.map(lambda t: ledra.markdown_to_html(t, extensions=ALL), texts))
            trees = list(pool.map(lambda t: ledra.parse(t, extensions=ALL).to_html(), texts))
            assert parallel == serial == trees
    assert all("<del>" in html and "&lt;script>" in html for html in serial)


def test_the_packs_node_attributes(no_leaks):
    doc = ledra.parse("---\na: 1\n---\n# A b\n\n$x$ $$y$$\n\n```math\nz\n```\n",
                      extensions=["front_matter", "heading_ids", "math"])
    front, heading, paragraph, block = list(doc)
    assert (front.type_name, front.front_matter, front.front_matter_format) == (
        "front_matter", "a: 1\n", "yaml")
    assert heading.heading_id == "a-b"
    x, _, y = list(paragraph)
    assert [(n.type_name, n.math_tex, n.math_display) for n in (x, y, block)] == [
        ("math", "x", False), ("math", "y", True), ("math_block", "z\n", True)]
    for attribute in ("heading_id", "front_matter", "front_matter_format",
                      "math_tex", "math_display"):
        assert getattr(paragraph, attribute) is None, attribute
    heading.heading_id = "intro"
    assert doc.to_html().startswith('<h1 id="intro">A b</h1>')
    with pytest.raises(ValueError, match="heading_id must hold no white space"):
        heading.heading_id = "two words"
    with pytest.raises(TypeError, match="a paragraph node has no heading_id"):
        paragraph.heading_id = "p"


def test_heading_id_prefix_and_self_links(no_leaks):
    html = ledra.markdown_to_html("# A b\n", extensions=["heading_ids"],
                                  heading_id_prefix="user-content-",
                                  heading_self_links=True)
    assert html == ('<h1 id="user-content-a-b"><a class="anchor" aria-hidden="true" '
                    'href="#user-content-a-b"></a>A b</h1>\n')
    # The tree keeps its configuration; the registered extension is left as
    # it is.
    doc = ledra.parse("# x\n", extensions=["heading_ids"], heading_id_prefix="p-")
    assert doc.to_html() == '<h1 id="p-x">x</h1>\n'
    assert ledra.markdown_to_html("# x\n", extensions=["heading_ids"]) == \
        '<h1 id="x">x</h1>\n'
    with pytest.raises(ValueError, match="heading_id_prefix must hold no white space"):
        ledra.parse("# x", extensions=["heading_ids"], heading_id_prefix="a b")
    with pytest.raises(TypeError, match='need "heading_ids" in extensions'):
        ledra.parse("# x", heading_id_prefix="p-")
    with pytest.raises(TypeError, match="heading_id_prefix= has no effect here"):
        doc.to_html(heading_id_prefix="p-")
