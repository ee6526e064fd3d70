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

Every function takes the same option keywords: ``smart``, ``footnotes``,
``safe``, ``sourcepos``, ``hardbreaks``, ``nobreaks``, ``validate_utf8``,
``pre_lang``, ``liberal_html_tag``; parsing also takes ``extensions``, a
sequence of extension names.  Options given to :func:`parse` affect parsing
only; give rendering options to the ``to_*`` methods.

The syntax extensions, listed in :data:`EXTENSIONS`, are GitHub's: pipe
tables (``"table"``), ``~~strikethrough~~``, task list items
(``"tasklist"``), bare URLs and addresses as links (``"autolink"``), and
``"tagfilter"``, which escapes the ``<`` of raw ``script``, ``style``,
``iframe`` and similar tags in HTML output::

    >>> ledra.markdown_to_html("~~old~~ www.example.com",
    ...                        extensions=("strikethrough", "autolink"))
    '<p><del>old</del> <a href="http://www.example.com">www.example.com</a></p>\\n'

A tree keeps the extensions it was parsed with, so its ``to_html()``
applies the tag filter too.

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

__version__ = "0.28.3"

__all__ = [
    "EXTENSIONS",
    "DelimType",
    "ListType",
    "Node",
    "NodeType",
    "Parser",
    "TreeEditError",
    "library_version",
    "markdown_to_html",
    "parse",
]
