"""HTML written with Python code: renderer methods named after node types."""
from . import _ledra


class HtmlRenderer:
    """Writes HTML as ``to_html()`` does, except for the node types that a
    subclass gives a method of their name (``link``, ``code_block``,
    ``heading``, ``table`` ...: the keys of :data:`NODE_TYPES`).  A method
    takes the node and returns its HTML as a str, for the node and
    everything inside it; it may call back into the default writer::

        class NewTabLinks(ledra.HtmlRenderer):
            def link(self, node):
                return '<a href="%s" target="_blank">%s</a>' % (
                    self.href(node), self.render_children(node))

        doc.to_html(renderer=NewTabLinks())

    Pass the renderer as ``renderer=`` to ``Node.to_html()`` or
    ``markdown_to_html()``.  Every other node, and a subclass that defines
    no method at all, is written by the library itself at its own speed.
    Methods read the tree but must not change it.  Other public attributes
    are refused when the class is made, so that a misspelt method name is
    not silently ignored; name helpers with a leading underscore.
    """

    #: The node types by method name: the built-in types and those that
    #: the extensions add.
    NODE_TYPES = dict(_ledra._node_type_codes)

    # The names of the methods a class defines, read by the renderer.
    _overrides = frozenset()

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        names = {name for name in dir(cls) if not name.startswith("_")} - _OWN
        unknown = sorted(names - set(HtmlRenderer.NODE_TYPES))
        if unknown:
            raise TypeError(
                "%s defines %s, which %s no node type; renderer methods are named "
                "after node types (%s), helpers begin with an underscore"
                % (cls.__name__, ", ".join(unknown), "names" if len(unknown) == 1 else
                   "name", ", ".join(sorted(HtmlRenderer.NODE_TYPES))))
        for name in names:
            if not callable(getattr(cls, name)):
                raise TypeError("%s.%s must be a method" % (cls.__name__, name))
        cls._overrides = frozenset(names)

    def render_children(self, node):
        """The HTML of the node's children, each written as it would be in
        place (through this renderer's methods)."""
        return _ledra._render_children(self, node)

    def render_default(self, node):
        """The HTML that the library writes for the node, its descendants
        written through this renderer's methods."""
        return _ledra._render_default(self, node)

    def href(self, node):
        """The link's or image's URL as the library writes it in an
        attribute: escaped, and empty in a ``safe=True`` render when it
        could run code (``javascript:`` and the like)."""
        return _ledra._render_href(self, node)


# The renderer's own public names, which are not renderer methods.
_OWN = frozenset(name for name in dir(HtmlRenderer) if not name.startswith("_"))
