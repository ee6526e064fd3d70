"""ledra: a fast CommonMark Markdown parser and renderer.

Convert in one call::

    >>> import ledra
    >>> ledra.markdown_to_html("Hello *world*")
    '<p>Hello <em>world</em></p>\\n'

or parse into a tree of :class:`Node` objects, inspect and edit it, and
render it::

    >>> doc = ledra.parse("# Title\\n\\nText")
    >>> doc.first_child.type
    <NodeType.HEADING: 32777>
    >>> doc.to_html()
    '<h1>Title</h1>\\n<p>Text</p>\\n'

Options are keywords.  Parsing reads ``smart``, ``footnotes``,
``validate_utf8``, ``liberal_html_tag`` and ``sourcepos``; HTML output reads
``safe``, ``sourcepos``, ``hardbreaks``, ``nobreaks`` and ``pre_lang``.
:func:`parse` and :class:`Parser` take every option, and the tree remembers
them, so that ``ledra.parse(text, safe=True).to_html()`` is safe; a keyword
given to a ``to_*`` method overrides the remembered one for that call.  A
keyword that has no effect where it is given (``smart=`` on ``to_html()``,
``safe=`` on ``to_xml()``) raises :class:`TypeError` naming where it belongs.

The syntax extensions, listed in :data:`EXTENSIONS`, are GitHub's: pipe
tables (``"table"``), ``~~strikethrough~~``, task list items
(``"tasklist"``), bare URLs and addresses as links (``"autolink"``), and
``"tagfilter"``, which escapes the ``<`` of raw ``script``, ``style``,
``iframe`` and similar tags in HTML output; and ``"heading_ids"`` (an
``id`` on every heading), ``"front_matter"`` (a leading YAML or TOML block,
kept and not rendered) and ``"math"`` (TeX formulas)::

    >>> ledra.markdown_to_html("~~old~~ www.example.com",
    ...                        extensions=("strikethrough", "autolink"))
    '<p><del>old</del> <a href="http://www.example.com">www.example.com</a></p>\\n'

A tree keeps the extensions it was parsed with, so its ``to_html()``
applies the tag filter too.

A subclass of :class:`HtmlRenderer` writes the node types it has methods
for (``to_html(renderer=...)``), and ``highlight=`` writes code blocks::

    >>> class Bold(ledra.HtmlRenderer):
    ...     def emph(self, node):
    ...         return "<b>%s</b>" % self.render_children(node)
    >>> ledra.markdown_to_html("*a*", renderer=Bold())
    '<p><b>a</b></p>\\n'

:func:`convert_files` converts many files on threads, each file its own
document, and reports each failure instead of raising the first.

Parsing and rendering release the GIL, so threads convert in parallel.
"""

from ._ledra import (
    EXTENSIONS,
    DelimType,
    ListType,
    Node,
    NodeType,
    Parser,
    TreeEditError,
    library_version,
    markdown_to_html,
    parse,
)
from ._files import FileResult, convert_files, find_markdown
from ._html import HtmlRenderer

__version__ = "0.28.3"

__all__ = [
    "EXTENSIONS",
    "DelimType",
    "FileResult",
    "HtmlRenderer",
    "ListType",
    "Node",
    "NodeType",
    "Parser",
    "TreeEditError",
    "convert_files",
    "find_markdown",
    "library_version",
    "markdown_to_html",
    "parse",
]
