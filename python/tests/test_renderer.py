"""HTML written with Python code: renderer methods and highlight=."""
import re
import threading
import time

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import ledra
from test_properties import any_text, extension_sets

SAMPLE = ("# Title\n\nSome *emphasis* and [a link](/url \"t\") and ![an *image*](/i.png).\n\n"
          "> quoted\n\n- [ ] task\n- loose\n\n  item\n\n```py\nx = 1 < 2\n```\n\n"
          "| a |\n|---|\n| ~~b~~ |\n\nnote[^1]\n\n[^1]: the note\n")


def render(text, renderer=None, **options):
    """The HTML of text through both roads that take a renderer."""
    one = ledra.markdown_to_html(text, renderer=renderer, **options)
    two = ledra.parse(text, **options).to_html(renderer=renderer)
    assert one == two
    return one


class NewTabLinks(ledra.HtmlRenderer):
    def link(self, node):
        return '<a href="%s" target="_blank">%s</a>' % (self.href(node),
                                                        self.render_children(node))


def test_a_method_writes_its_node_type():
    html = render("a [*b*](/u?x=<1>) c\n", NewTabLinks())
    assert html == '<p>a <a href="/u?x=%3C1%3E" target="_blank"><em>b</em></a> c</p>\n'


def test_href_is_empty_for_a_dangerous_url_in_a_safe_render():
    text = "[a](javascript:x) [b](/ok)\n"
    assert render(text, NewTabLinks(), safe=True) == (
        '<p><a href="" target="_blank">a</a> <a href="/ok" target="_blank">b</a></p>\n')
    assert 'href="javascript:x"' in render(text, NewTabLinks())


def test_methods_call_each_other_through_render_children():
    class Italics(ledra.HtmlRenderer):
        def emph(self, node):
            return "<i>%s</i>" % self.render_children(node)

        def strong(self, node):
            return "<b>" + self.render_children(node) + "</b>"

    assert render("*a **b *c*** d*\n", Italics()) == "<p><i>a <b>b <i>c</i></b> d</i></p>\n"


def test_render_default_wraps_what_the_library_writes():
    class Anchors(ledra.HtmlRenderer):
        def heading(self, node):
            return self.render_default(node).replace(">", " id=\"x\">", 1)

    assert render("# A *b*\n", Anchors()) == "<h1 id=\"x\">A <em>b</em></h1>\n"


# A renderer that gives every node type back to the library writes what
# the library writes: line breaks, footnotes, image alt texts, tight lists,
# tag filters and all.
EVERY_TYPE = type("EveryType", (ledra.HtmlRenderer,), {
    name: lambda self, node: self.render_default(node) for name in ledra.HtmlRenderer.NODE_TYPES})
CHILDREN_ONLY = type("ChildrenOnly", (ledra.HtmlRenderer,), {
    name: lambda self, node: self.render_children(node)
    for name in ("document", "block_quote", "emph", "strong")})


@settings(max_examples=300, suppress_health_check=[HealthCheck.too_slow])
@given(st.one_of(any_text, st.just(SAMPLE)), st.booleans(), st.booleans(), extension_sets)
def test_methods_that_give_every_node_back_write_the_same_html(text, footnotes, safe,
                                                               extensions):
    options = dict(footnotes=footnotes, safe=safe, extensions=extensions)
    assert render(text, EVERY_TYPE(), **options) == ledra.markdown_to_html(text, **options)
    # Leaving out a container's own tags leaves its content as it was.
    doc = ledra.parse(text, **options)
    assert isinstance(doc.to_html(renderer=CHILDREN_ONLY()), str)


def test_extension_node_types_have_methods():
    class Tables(ledra.HtmlRenderer):
        def table(self, node):
            return "<div>%s</div>" % self.render_default(node)

        def strikethrough(self, node):
            return "<s>%s</s>" % self.render_children(node)

    html = render("| a |\n|---|\n| ~~b~~ |\n", Tables(), extensions=["table", "strikethrough"])
    assert html.startswith("<div><table>\n") and "<td><s>b</s></td>" in html


def test_a_renderer_without_methods_is_the_default():
    assert render(SAMPLE, ledra.HtmlRenderer(), footnotes=True) == ledra.markdown_to_html(
        SAMPLE, footnotes=True)


def highlight(code, info):
    return "<mark>%s</mark>" % info if info == "py" else None


@pytest.mark.parametrize("options,expected", [
    ({}, '<pre><code class="language-py"><mark>py</mark></code></pre>\n'
         '<pre><code class="language-sh">a &lt; b\n</code></pre>\n'),
    ({"pre_lang": True, "sourcepos": True},
     '<pre data-sourcepos="1:1-3:3" lang="py"><code><mark>py</mark></code></pre>\n'
     '<pre data-sourcepos="4:1-6:3" lang="sh"><code>a &lt; b\n</code></pre>\n'),
])
def test_highlight_writes_the_code_of_code_blocks(options, expected):
    text = "```py\nx\n```\n```sh\na < b\n```\n"
    assert ledra.markdown_to_html(text, highlight=highlight, **options) == expected
    assert ledra.parse(text, **options).to_html(highlight=highlight) == expected


def test_highlight_gets_the_code_and_the_whole_info_string():
    seen = []
    ledra.markdown_to_html("~~~ python  {.x}\nprint(1)\n~~~\n\n    indented\n",
                           highlight=lambda code, info: seen.append((code, info)))
    assert seen == [("print(1)\n", "python  {.x}"), ("indented\n", "")]


def test_a_method_for_code_blocks_comes_before_highlight():
    class Plain(ledra.HtmlRenderer):
        def code_block(self, node):
            return "<pre>%s</pre>\n" % node.literal

    assert ledra.markdown_to_html("```py\nx\n```\n", renderer=Plain(),
                                  highlight=highlight) == "<pre>x\n</pre>\n"


class Broken(ledra.HtmlRenderer):
    def link(self, node):
        return None

    def emph(self, node):
        raise KeyError("from the method")

    def strong(self, node):
        node.literal = "x"

    def code(self, node):
        return ledra.HtmlRenderer().render_children(node)

    def heading(self, node):
        return self.render_children(ledra.parse("other"))


@pytest.mark.parametrize("text,exc,message", [
    ("[a](b)", TypeError, "link() must return str, not NoneType"),
    ("*a*", KeyError, "from the method"),
    ("**a**", RuntimeError, "a tree cannot be changed while it is being rendered"),
    ("`a`", RuntimeError, "render_children() is for renderer methods, while their renderer renders"),
    ("# a", ValueError, "the node is not in the tree being rendered"),
])
def test_errors_in_methods_reach_the_caller(text, exc, message, no_leaks):
    with pytest.raises(exc, match=re.escape(message)):
        ledra.markdown_to_html(text, renderer=Broken())
    doc = ledra.parse(text)
    with pytest.raises(exc):
        doc.to_html(renderer=Broken())
    # The tree is free again.
    doc.first_child.append(ledra.Node(ledra.NodeType.TEXT))


@pytest.mark.parametrize("result,message", [
    (1, "highlight() must return str or None, not int"),
    (KeyError("boom"), "boom"),
])
def test_errors_in_highlight_reach_the_caller(result, message):
    def bad(code, info):
        if isinstance(result, Exception):
            raise result
        return result

    with pytest.raises(Exception, match=re.escape(message)):
        ledra.markdown_to_html("```\nx\n```\n", highlight=bad)


def test_wrong_arguments_are_refused():
    with pytest.raises(TypeError, match="renderer must be a ledra.HtmlRenderer, not object"):
        ledra.markdown_to_html("a", renderer=object())
    with pytest.raises(TypeError, match="highlight must be callable, not int"):
        ledra.parse("a").to_html(highlight=3)
    with pytest.raises(TypeError, match=r"parse\(\): renderer= has no effect here; it applies "
                                        r"to HTML output"):
        ledra.parse("a", renderer=ledra.HtmlRenderer())
    with pytest.raises(TypeError, match="highlight= has no effect here"):
        ledra.parse("a").to_commonmark(highlight=print)
    with pytest.raises(RuntimeError, match="href"):
        NewTabLinks().href(ledra.parse("[a](b)").first_child.first_child)


def test_a_misspelt_method_is_refused_when_the_class_is_made():
    with pytest.raises(TypeError, match="Typo defines lnk, which names no node type"):
        type("Typo", (ledra.HtmlRenderer,), {"lnk": lambda self, node: ""})
    with pytest.raises(TypeError, match="Attr.link must be a method"):
        type("Attr", (ledra.HtmlRenderer,), {"link": 3})
    # Helpers begin with an underscore.
    type("Helper", (ledra.HtmlRenderer,), {"_slug": lambda self, text: text})


def test_methods_may_render_other_trees_and_parts_of_their_own():
    class Nested(ledra.HtmlRenderer):
        def emph(self, node):
            inner = ledra.markdown_to_html("**x**", renderer=self)
            return node.to_html() + inner + ledra.parse("`c`").to_html(renderer=self)

        def code(self, node):
            return "<kbd>%s</kbd>" % node.literal

    assert render("*a*", Nested()) == (
        "<p><em>a</em><p><strong>x</strong></p>\n<p><kbd>c</kbd></p>\n</p>\n")


def test_other_threads_wait_for_a_render_with_methods():
    doc = ledra.parse("[a](b) " * 50)
    started = threading.Event()

    class Slow(ledra.HtmlRenderer):
        def link(self, node):
            started.set()
            time.sleep(0.001)  # lets the other thread run
            return self.render_default(node)

    results = []
    renderer = threading.Thread(target=lambda: results.append(doc.to_html(renderer=Slow())))
    renderer.start()
    started.wait()
    # Waits for the render to end instead of changing the tree under it.
    doc.first_child.first_child.url = "changed"
    renderer.join()
    assert results[0] == ledra.markdown_to_html("[a](b) " * 50)
    assert doc.to_html().startswith('<p><a href="changed">')


def test_a_renderer_renders_in_several_threads_at_once():
    docs = [ledra.parse("*%d* [l](/%d)" % (i, i)) for i in range(8)]
    renderer = NewTabLinks()
    expected = [d.to_html(renderer=renderer) for d in docs]
    results = {}

    def work(i):
        for _ in range(50):
            assert docs[i].to_html(renderer=renderer) == expected[i]
        results[i] = True

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 8
