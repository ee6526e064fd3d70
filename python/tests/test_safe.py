"""safe=True holds on every road to HTML: no raw HTML and no URL that can
run code or smuggle a document, whatever the text, the options and the
extensions."""
import html.parser

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import ledra

# The elements and attributes the renderer and the extension pack write
# themselves; anything else in safe output came from the input.
OWN_MARKUP = {
    "p": (), "h1": (), "h2": (), "h3": (), "h4": (), "h5": (), "h6": (),
    "blockquote": (), "ul": (), "ol": ("start",), "li": ("id",), "hr": (), "br": (),
    "pre": ("lang",), "code": ("class",), "em": (), "strong": (), "del": (),
    "a": ("href", "title", "id", "class"), "img": ("src", "alt", "title"),
    "sup": ("class",), "section": ("class",),
    "table": (), "thead": (), "tbody": (), "tr": (), "th": ("align",), "td": ("align",),
    "input": ("type", "checked", "disabled"),
}
SAFE_DATA_IMAGES = tuple("data:image/" + kind for kind in ("png", "gif", "jpeg", "webp"))
DANGEROUS_SCHEMES = ("javascript:", "vbscript:", "file:", "data:")


def dangerous(url):
    # As a browser reads it: surrounding blanks and controls dropped, tabs
    # and newlines inside removed, scheme in any case.
    url = url.strip("".join(map(chr, range(33)))).replace("\t", "").replace("\n", "")
    url = url.replace("\r", "").lower()
    return url.startswith(DANGEROUS_SCHEMES) and not url.startswith(SAFE_DATA_IMAGES)


class SafeOutputChecker(html.parser.HTMLParser):
    """Fails on any element, attribute, comment or declaration that the
    renderer does not write itself, and on a dangerous URL."""

    def handle_starttag(self, tag, attrs):
        assert tag in OWN_MARKUP, tag
        for name, value in attrs:
            assert name in OWN_MARKUP[tag] or name == "data-sourcepos", (tag, name)
            if name in ("href", "src"):
                assert not dangerous(value or ""), (tag, value)

    handle_startendtag = handle_starttag

    def handle_endtag(self, tag):
        assert tag in OWN_MARKUP, tag

    def handle_comment(self, data):
        assert data == " raw HTML omitted ", data

    def handle_decl(self, decl):
        raise AssertionError("declaration: " + decl)

    handle_pi = unknown_decl = handle_decl


def check_safe(output):
    checker = SafeOutputChecker(convert_charrefs=True)
    checker.feed(output)
    checker.close()


# Markdown and raw HTML pieces that make links, images, autolinks and tags,
# with schemes in mixed case and behind entities.
PIECES = st.sampled_from([
    "<script>", "</script>", "<img src=x onerror=alert(1)>", "<a href=\"javascript:x\">",
    "<div>", "<!-- c -->", "<?php x ?>", "<![CDATA[x]]>", "<!DOCTYPE html>", "<style>",
    "<iframe>", "javascript:", "JaVaScRiPt:", "vbscript:", "file:", "data:", "data:text/html,",
    "data:image/png,", "data:image/svg+xml,", "jav&#97;script:", "&#x6A;avascript:", "alert(1)",
    "[", "]", "(", ")", "![", "<", ">", "\"", "'", "http://", "www.", "@", "x.com", "mailto:",
    "\n", "\n\n", " ", "    ", "\t", "|", "-", "~~", "*", "_", "`", "\\", "[^1]", "[^1]: ",
    "[r]: ", "[r]", "- [ ] ", "# ", "> ", "1. ", "a", "\u00e9", "\x00",
])
unsafe_text = st.lists(PIECES, max_size=60).map("".join)
other_options = st.fixed_dictionaries({}, optional={
    name: st.booleans() for name in ("smart", "footnotes", "sourcepos", "hardbreaks",
                                     "nobreaks", "validate_utf8", "pre_lang",
                                     "liberal_html_tag")})
extension_sets = st.sampled_from([(), ledra.EXTENSIONS, ("autolink",), ("tagfilter", "table")])

SETTINGS = settings(max_examples=400, suppress_health_check=[HealthCheck.too_slow])


class OwnLinks(ledra.HtmlRenderer):
    """Writes links itself and gives raw HTML and images to the library."""

    def link(self, node):
        return '<a href="%s">%s</a>' % (self.href(node), self.render_children(node))

    def image(self, node):
        return self.render_default(node)

    def html_inline(self, node):
        return self.render_default(node)

    html_block = html_inline


def every_road(text, options, extensions):
    """The HTML of text from each entry point, all given safe=True."""
    yield ledra.markdown_to_html(text, safe=True, extensions=extensions, **options)
    yield ledra.parse(text, safe=True, extensions=extensions, **options).to_html()
    parser = ledra.Parser(safe=True, extensions=extensions, **options)
    half = len(text) // 2
    parser.feed(text[:half])
    parser.feed(text[half:])
    yield parser.finish().to_html()
    # Told at render time instead.
    yield ledra.parse(text, extensions=extensions, **options).to_html(safe=True)
    # Renderer methods that use the renderer's helpers stay safe too.
    yield ledra.markdown_to_html(text, safe=True, extensions=extensions, renderer=OwnLinks(),
                                 **options)


@SETTINGS
@given(st.one_of(unsafe_text, st.text(max_size=200)), other_options, extension_sets)
def test_safe_output_has_no_raw_html_and_no_dangerous_url(text, options, extensions):
    for output in every_road(text, options, extensions):
        check_safe(output)


def test_the_checker_catches_what_it_looks_for():
    # Unsafe renders of these texts fail the check.
    for text in ("<script>x</script>", "[a](javascript:x)", "![a](data:text/html,x)",
                 "<FILE:x>", "<span>x</span>"):
        try:
            check_safe(ledra.markdown_to_html(text))
        except AssertionError:
            continue
        raise AssertionError("not caught: " + text)
    check_safe(ledra.markdown_to_html("![a](data:image/png;base64,x)"))
