"""Node: navigation, attributes, editing, walking and who frees what."""
import gc

import pytest

import ledra
from ledra import DelimType, ListType, Node, NodeType, TreeEditError


def test_navigation_and_identity(sample):
    doc = ledra.parse(sample)
    assert doc.type is NodeType.DOCUMENT and doc.parent is None
    assert pytest.types(doc) == ["heading", "paragraph", "list", "code_block"]
    heading, para = doc.first_child, doc.first_child.next
    assert doc.first_child is heading  # one Python object per node
    assert para.previous is heading and para.parent is doc
    assert doc.last_child.type is NodeType.CODE_BLOCK and doc.last_child.next is None
    assert heading.previous is None
    assert [c.type for c in para] == [NodeType.TEXT, NodeType.EMPH, NodeType.TEXT,
                                      NodeType.CODE, NodeType.TEXT, NodeType.LINK,
                                      NodeType.TEXT]


def test_attributes(sample):
    doc = ledra.parse(sample)
    heading, para, lst, code = list(doc)
    link = para.last_child.previous
    assert heading.heading_level == 1 and para.heading_level is None
    assert link.url == "/url" and link.title == "the title" and para.url is None
    assert para.first_child.literal == "Some " and para.literal is None
    assert (lst.list_type, lst.list_start, lst.list_delim, lst.list_tight) == \
        (ListType.ORDERED, 3, DelimType.PAREN, True)
    assert para.list_type is None and para.list_tight is None
    assert code.fence_info == "python" and code.literal == "print(1)\n" and code.fenced is True
    assert para.fenced is None


def test_source_positions(sample):
    doc = ledra.parse(sample)
    heading, para, lst, code = list(doc)
    assert heading.sourcepos == ((1, 1), (1, 7))
    assert (para.start_line, para.start_column, para.end_line, para.end_column) == (3, 1, 3, 55)
    assert lst.first_child.sourcepos == ((5, 1), (5, 8))
    assert para.first_child.next.sourcepos == ((3, 6), (3, 15))  # inline nodes too
    assert code.sourcepos == ((8, 1), (10, 3))
    assert Node(NodeType.PARAGRAPH).sourcepos == ((0, 0), (0, 0))


SETTER_CASES = [
    # node type, attribute, value, read back
    (NodeType.TEXT, "literal", "caf\u00e9", "caf\u00e9"),
    (NodeType.CODE_BLOCK, "fence_info", "rust", "rust"),
    (NodeType.LINK, "url", "https://x.org/?a=1", "https://x.org/?a=1"),
    (NodeType.IMAGE, "title", "", ""),
    (NodeType.CUSTOM_BLOCK, "on_enter", "<div>", "<div>"),
    (NodeType.CUSTOM_INLINE, "on_exit", "</span>", "</span>"),
    (NodeType.HEADING, "heading_level", 6, 6),
    (NodeType.LIST, "list_type", ListType.ORDERED, ListType.ORDERED),
    (NodeType.LIST, "list_delim", DelimType.PERIOD, DelimType.PERIOD),
    (NodeType.LIST, "list_start", 0, 0),
    (NodeType.LIST, "list_tight", True, True),
]


@pytest.mark.parametrize("type_,attr,value,expected", SETTER_CASES)
def test_setters(type_, attr, value, expected):
    node = Node(type_)
    setattr(node, attr, value)
    assert getattr(node, attr) == expected


SETTER_ERRORS = [
    (NodeType.PARAGRAPH, "url", "x", TypeError, "a paragraph node has no url"),
    (NodeType.PARAGRAPH, "heading_level", 2, TypeError, "a paragraph node has no heading_level"),
    (NodeType.TEXT, "literal", 3, TypeError, "literal must be str, not int"),
    (NodeType.TEXT, "literal", "a\0b", ValueError, "must not contain a null character"),
    (NodeType.HEADING, "heading_level", 7, ValueError, "heading_level must be 1 to 6"),
    (NodeType.HEADING, "heading_level", "1", TypeError, "heading_level must be int, not str"),
    (NodeType.LIST, "list_start", -1, ValueError, "list_start must be 0 to 2147483647"),
    (NodeType.LIST, "list_type", ListType.NONE, ValueError, "list_type must be"),
    (NodeType.LIST, "list_delim", 9, ValueError, "list_delim must be a DelimType"),
    (NodeType.LIST, "list_start", 2**40, ValueError, "list_start must be 0 to 2147483647"),
]


@pytest.mark.parametrize("type_,attr,value,exc,message", SETTER_ERRORS)
def test_setter_errors(type_, attr, value, exc, message):
    node = Node(type_)
    with pytest.raises(exc, match=message):
        setattr(node, attr, value)


def test_read_only_and_undeletable():
    node = Node(NodeType.HEADING)
    with pytest.raises(AttributeError):
        node.parent = None
    with pytest.raises(AttributeError):
        node.start_line = 3
    with pytest.raises(AttributeError, match="cannot delete heading_level"):
        del node.heading_level


def test_node_constructor_errors():
    with pytest.raises(ValueError, match="not a node type: 5"):
        Node(5)
    with pytest.raises(ValueError, match="not a node type: 0"):
        Node(NodeType.NONE)
    with pytest.raises(TypeError):
        Node("paragraph")


def test_build_a_document(no_leaks):
    doc = Node(NodeType.DOCUMENT)
    heading = Node(NodeType.HEADING)
    heading.heading_level = 2
    text = Node(NodeType.TEXT)
    text.literal = "Hi & bye"
    heading.append(text)
    doc.append(heading)
    para = Node(NodeType.PARAGRAPH)
    heading.insert_after(para)
    link = Node(NodeType.LINK)
    link.url = "/x"
    para.prepend(link)
    code = Node(NodeType.CODE)
    code.literal = "c"
    link.insert_before(code)
    assert doc.to_html() == '<h2>Hi &amp; bye</h2>\n<p><code>c</code><a href="/x"></a></p>\n'
    assert heading.to_html() == "<h2>Hi &amp; bye</h2>\n"


def test_unlink_and_replace(sample):
    doc = ledra.parse(sample)
    heading, para, lst, code = list(doc)
    para.unlink()
    assert para.parent is None and para.next is None and heading.next is lst
    assert pytest.types(doc) == ["heading", "list", "code_block"]
    para.unlink()  # a root: nothing to do
    rule = Node(NodeType.THEMATIC_BREAK)
    lst.replace(rule)
    assert pytest.types(doc) == ["heading", "thematic_break", "code_block"]
    assert lst.parent is None and lst.to_html().startswith('<ol start="3">')
    # An unlinked node goes back in.
    code.insert_before(para)
    assert pytest.types(doc) == ["heading", "thematic_break", "paragraph", "code_block"]


def test_moving_nodes_between_trees(no_leaks):
    a = ledra.parse("para *one*\n")
    b = ledra.parse("# head\n")
    emph = a.first_child.last_child
    b.first_child.append(emph)
    assert a.to_html() == "<p>para </p>\n"
    assert b.to_html() == "<h1>head<em>one</em></h1>\n"
    # a's tree may go: emph's text was copied when it left its paragraph.
    del a
    gc.collect()
    assert emph.first_child.literal == "one"
    assert b.to_html() == "<h1>head<em>one</em></h1>\n"


EDIT_REFUSALS = [
    ("append", lambda d: (d, Node(NodeType.TEXT)), "a document node cannot contain a text node"),
    ("prepend", lambda d: (d.first_child, Node(NodeType.PARAGRAPH)),
     "a paragraph node cannot contain a paragraph node"),
    ("append", lambda d: (d.first_child, d), "a node cannot be placed inside its own subtree"),
    ("append", lambda d: (d, d), "beside itself or inside itself"),
    ("insert_before", lambda d: (d, Node(NodeType.PARAGRAPH)),
     "the document node has no parent"),
    ("insert_after", lambda d: (d.first_child, d.first_child),
     "beside itself or inside itself"),
    ("replace", lambda d: (d.first_child.first_child, Node(NodeType.LIST)),
     "a paragraph node cannot contain a list node"),
    ("replace", lambda d: (d.first_child, d), "inside its own subtree"),
]


@pytest.mark.parametrize("method,nodes,message", EDIT_REFUSALS)
def test_refused_edits_change_nothing(method, nodes, message, no_leaks):
    doc = ledra.parse("a *b*\n")
    before = doc.to_xml()
    target, other = nodes(doc)
    with pytest.raises(TreeEditError, match=message):
        getattr(target, method)(other)
    assert doc.to_xml() == before


def test_edit_argument_type():
    with pytest.raises(TypeError, match="must be a ledra.Node, not str"):
        Node(NodeType.DOCUMENT).append("x")


def test_walk_events(sample):
    doc = ledra.parse("# a\n\n---\n")
    events = [(entering, node.type_name) for entering, node in doc.walk()]
    assert events == [(True, "document"), (True, "heading"), (True, "text"),
                      (False, "heading"), (True, "thematic_break"), (False, "document")]
    # A subtree walk stays inside it.
    heading = doc.first_child
    assert [n.type_name for _, n in heading.walk()] == ["heading", "text", "heading"]
    assert list(Node(NodeType.TEXT).walk())[0][0] is True


def test_unlinking_while_walking_and_iterating(no_leaks):
    doc = ledra.parse("a *b* c\n\n*d*\n\ne\n")
    for entering, node in doc.walk():
        if node.type is NodeType.EMPH and not entering:
            node.unlink()
    assert doc.to_html() == "<p>a  c</p>\n<p></p>\n<p>e</p>\n"
    for child in doc:
        child.unlink()
    assert doc.first_child is None


def test_child_iteration_sees_a_moved_node_in_its_new_place():
    doc = ledra.parse("one\n\ntwo\n\nthree\n")
    other = Node(NodeType.DOCUMENT)
    seen = []
    for child in doc:
        seen.append(child.first_child.literal)
        if len(seen) == 1:
            other.append(child.next)  # "two" leaves; iteration goes on with it
    assert seen == ["one", "two"]


def test_dropped_nodes_are_freed_once(no_leaks):
    doc = ledra.parse("# t\n\n- a\n- b *c*\n")
    item = doc.first_child.next.last_child
    emph = item.first_child.last_child
    del doc
    gc.collect()
    # Everything is alive while a node points into the tree.
    assert item.parent.parent.type is NodeType.DOCUMENT
    emph.unlink()
    del item
    gc.collect()
    assert emph.to_html() == "<em>c</em>"
    text = emph.first_child
    del emph
    assert text.parent.type is NodeType.EMPH


def test_unlinked_subtree_dropped_while_tree_lives(no_leaks):
    doc = ledra.parse("a\n\nb\n\nc\n")
    doc.first_child.next.unlink()  # nobody holds it: freed at once
    assert doc.to_html() == "<p>a</p>\n<p>c</p>\n"


def test_repr_and_docstrings():
    assert repr(ledra.parse("x").first_child.first_child) == "<ledra.Node text 'x'>"
    assert repr(Node(NodeType.LIST)) == "<ledra.Node list>"
    for name in ledra.__all__:
        assert getattr(ledra, name).__doc__, name
    for name in dir(Node):
        if not name.startswith("_"):
            assert getattr(Node, name).__doc__, name
    assert ledra.Parser.feed.__doc__ and ledra.Parser.finish.__doc__


def test_footnote_nodes_are_named():
    doc = ledra.parse("a[^1]\n\n[^1]: n\n", footnotes=True)
    reference, definition = doc.first_child.last_child, doc.last_child
    assert (reference.type, definition.type) == (NodeType.FOOTNOTE_REFERENCE,
                                                 NodeType.FOOTNOTE_DEFINITION)
    assert (reference.type_name, definition.type_name) == ("footnote_reference",
                                                           "footnote_definition")
    assert repr(reference) == "<ledra.Node footnote_reference '1'>"
    assert repr(definition) == "<ledra.Node footnote_definition>"
    with pytest.raises(ledra.TreeEditError,
                       match="a footnote_definition node cannot contain a text node"):
        definition.append(Node(NodeType.TEXT))
    with pytest.raises(TypeError, match="a footnote_reference node has no url"):
        reference.url = "x"
