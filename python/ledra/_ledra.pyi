"""Type stubs of the ledra extension module."""
import enum
from typing import Callable, Iterable, Iterator, Optional, Tuple, Union

from ._html import HtmlRenderer

_Text = Union[str, bytes, bytearray, memoryview]

library_version: str
EXTENSIONS: Tuple[str, ...]

class NodeType(enum.IntEnum):
    """Node type codes; block types first, then inline."""
    NONE: int
    DOCUMENT: int
    BLOCK_QUOTE: int
    LIST: int
    ITEM: int
    CODE_BLOCK: int
    HTML_BLOCK: int
    CUSTOM_BLOCK: int
    PARAGRAPH: int
    HEADING: int
    THEMATIC_BREAK: int
    FOOTNOTE_DEFINITION: int
    TEXT: int
    SOFTBREAK: int
    LINEBREAK: int
    CODE: int
    HTML_INLINE: int
    CUSTOM_INLINE: int
    EMPH: int
    STRONG: int
    LINK: int
    IMAGE: int
    FOOTNOTE_REFERENCE: int

class ListType(enum.IntEnum):
    """Kinds of list."""
    NONE: int
    BULLET: int
    ORDERED: int

class DelimType(enum.IntEnum):
    """Delimiters after ordered list numbers."""
    NONE: int
    PERIOD: int
    PAREN: int

class TreeEditError(ValueError):
    """An edit that the tree's containment rules refuse."""

class Node:
    """A node of a document tree; keeps the whole tree it belongs to alive."""
    def __init__(self, type: Union[NodeType, int]) -> None: ...
    @property
    def type(self) -> Union[NodeType, int]: ...
    @property
    def type_name(self) -> str: ...
    @property
    def parent(self) -> Optional[Node]: ...
    @property
    def first_child(self) -> Optional[Node]: ...
    @property
    def last_child(self) -> Optional[Node]: ...
    @property
    def next(self) -> Optional[Node]: ...
    @property
    def previous(self) -> Optional[Node]: ...
    literal: Optional[str]
    url: Optional[str]
    title: Optional[str]
    fence_info: Optional[str]
    on_enter: Optional[str]
    on_exit: Optional[str]
    heading_level: Optional[int]
    list_type: Optional[ListType]
    list_delim: Optional[DelimType]
    list_start: Optional[int]
    list_tight: Optional[bool]
    heading_id: Optional[str]
    @property
    def fenced(self) -> Optional[bool]: ...
    @property
    def front_matter(self) -> Optional[str]: ...
    @property
    def front_matter_format(self) -> Optional[str]: ...
    @property
    def math_tex(self) -> Optional[str]: ...
    @property
    def math_display(self) -> Optional[bool]: ...
    @property
    def start_line(self) -> int: ...
    @property
    def start_column(self) -> int: ...
    @property
    def end_line(self) -> int: ...
    @property
    def end_column(self) -> int: ...
    @property
    def sourcepos(self) -> Tuple[Tuple[int, int], Tuple[int, int]]: ...
    def __iter__(self) -> Iterator[Node]: ...
    def walk(self, /) -> Iterator[Tuple[bool, Node]]: ...
    def append(self, child: Node, /) -> None: ...
    def prepend(self, child: Node, /) -> None: ...
    def insert_before(self, sibling: Node, /) -> None: ...
    def insert_after(self, sibling: Node, /) -> None: ...
    def replace(self, other: Node, /) -> None: ...
    def unlink(self, /) -> None: ...
    def to_html(self, /, *, safe: Optional[bool] = None, sourcepos: Optional[bool] = None,
                hardbreaks: Optional[bool] = None, nobreaks: Optional[bool] = None,
                pre_lang: Optional[bool] = None,
                extensions: Optional[Iterable[str]] = None,
                renderer: Optional[HtmlRenderer] = None,
                highlight: Optional[Callable[[str, str], Optional[str]]] = None) -> str: ...
    def to_xml(self, /, *, sourcepos: Optional[bool] = None) -> str: ...
    def to_commonmark(self, /, *, width: int = 0, hardbreaks: Optional[bool] = None,
                      nobreaks: Optional[bool] = None, smart: Optional[bool] = None,
                      liberal_html_tag: Optional[bool] = None) -> str: ...
    def to_latex(self, /, *, width: int = 0, hardbreaks: Optional[bool] = None,
                 nobreaks: Optional[bool] = None) -> str: ...
    def to_man(self, /, *, width: int = 0, hardbreaks: Optional[bool] = None,
               nobreaks: Optional[bool] = None) -> str: ...
    def to_plaintext(self, /, *, width: int = 0, hardbreaks: Optional[bool] = None,
                     nobreaks: Optional[bool] = None) -> str: ...

class Parser:
    """Parses a document given in pieces: feed() them, then finish()."""
    def __init__(self, *, smart: bool = False, footnotes: bool = False, safe: bool = False,
                 sourcepos: bool = False, hardbreaks: bool = False, nobreaks: bool = False,
                 validate_utf8: bool = False, pre_lang: bool = False,
                 liberal_html_tag: bool = False, extensions: Iterable[str] = (),
                 heading_id_prefix: str = '', heading_self_links: bool = False) -> None: ...
    def feed(self, text: _Text, /) -> None: ...
    def finish(self, /) -> Node: ...

def markdown_to_html(text: _Text, /, *, smart: bool = False, footnotes: bool = False,
                     safe: bool = False, sourcepos: bool = False, hardbreaks: bool = False,
                     nobreaks: bool = False, validate_utf8: bool = False,
                     pre_lang: bool = False, liberal_html_tag: bool = False,
                     extensions: Iterable[str] = (), heading_id_prefix: str = '',
                     heading_self_links: bool = False,
                     renderer: Optional[HtmlRenderer] = None,
                     highlight: Optional[Callable[[str, str], Optional[str]]] = None) -> str:
    """Convert Markdown (str or bytes) to an HTML string."""

def parse(text: _Text, /, *, smart: bool = False, footnotes: bool = False, safe: bool = False,
          sourcepos: bool = False, hardbreaks: bool = False, nobreaks: bool = False,
          validate_utf8: bool = False, pre_lang: bool = False, liberal_html_tag: bool = False,
          extensions: Iterable[str] = (), heading_id_prefix: str = '',
          heading_self_links: bool = False) -> Node:
    """Parse Markdown (str or bytes) into a document Node."""
