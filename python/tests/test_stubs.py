"""The type stubs name exactly what the module has."""
import ast
import os

import ledra
from ledra import _ledra

STUB = os.path.join(os.path.dirname(ledra.__file__), "_ledra.pyi")


def stub_names():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    top, classes = set(), {}
    for item in tree.body:
        if isinstance(item, (ast.ClassDef, ast.FunctionDef)):
            top.add(item.name)
        elif isinstance(item, ast.AnnAssign):
            top.add(item.target.id)
        if isinstance(item, ast.ClassDef):
            classes[item.name] = {
                getattr(m, "name", None) or m.target.id
                for m in item.body if isinstance(m, (ast.FunctionDef, ast.AnnAssign))}
    return top, classes


def test_stubs_match_the_module():
    top, classes = stub_names()
    public = {n for n in dir(_ledra) if not n.startswith("_")}
    assert top - {"_Text"} == public
    # The rest of the package is Python, which needs no stubs.
    assert top - {"_Text"} >= {name for name in ledra.__all__ if hasattr(_ledra, name)}
    for name, members in classes.items():
        cls = getattr(_ledra, name)
        if issubclass(cls, (int, BaseException)):
            expected = set(cls.__members__) if hasattr(cls, "__members__") else set()
        else:
            expected = {m for m in vars(cls) if not m.startswith("_")}
            if "__iter__" in vars(cls):
                expected.add("__iter__")
            members = members - {"__init__"}
        assert members == expected, name


# --- Signatures -------------------------------------------------------------

import inspect  # noqa: E402

import pytest  # noqa: E402

KINDS = {"posonlyargs": inspect.Parameter.POSITIONAL_ONLY,
         "args": inspect.Parameter.POSITIONAL_OR_KEYWORD,
         "kwonlyargs": inspect.Parameter.KEYWORD_ONLY}


def stub_signature(func):
    """(name, kind, default) of each parameter of a stub function."""
    args = func.args
    positional = args.posonlyargs + args.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(args.defaults))
    defaults += [ast.literal_eval(d) for d in args.defaults]
    params = []
    for field in ("posonlyargs", "args"):
        for arg in getattr(args, field):
            params.append((arg.arg, KINDS[field], defaults[len(params)]))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        params.append((arg.arg, KINDS["kwonlyargs"],
                       inspect.Parameter.empty if default is None else ast.literal_eval(default)))
    return params


def stub_callables():
    """(name, the object, its stub signature) for every function, class
    constructor and method that the stubs describe."""
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    for item in tree.body:
        if isinstance(item, ast.FunctionDef):
            yield item.name, getattr(_ledra, item.name), stub_signature(item)
        elif isinstance(item, ast.ClassDef):
            cls = getattr(_ledra, item.name)
            for member in item.body:
                if (not isinstance(member, ast.FunctionDef) or member.decorator_list
                        or member.name == "__iter__"):
                    continue
                params = stub_signature(member)
                if member.name == "__init__":
                    yield item.name, cls, params[1:]
                else:
                    yield item.name + "." + member.name, getattr(cls, member.name), params


def actual_signature(obj):
    return [(p.name, p.kind, p.default) for p in inspect.signature(obj).parameters.values()]


STUB_CALLABLES = list(stub_callables())


@pytest.mark.parametrize("name,obj,params", STUB_CALLABLES, ids=[c[0] for c in STUB_CALLABLES])
def test_signatures_are_readable_and_agree_with_the_stubs(name, obj, params):
    assert actual_signature(obj) == params


def test_every_public_callable_is_described():
    # Exceptions have no signatures in Python; the enums' come from enum.
    described = {name for name, _, _ in STUB_CALLABLES}
    for name in dir(_ledra):
        obj = getattr(_ledra, name)
        if name.startswith("_") or not callable(obj) or name in ("NodeType", "ListType",
                                                                 "DelimType", "TreeEditError"):
            continue
        assert name in described
        if isinstance(obj, type):
            for member in vars(obj):
                if not member.startswith("_") and callable(getattr(obj, member)):
                    assert name + "." + member in described


ALL_KEYWORDS = ["smart", "footnotes", "safe", "sourcepos", "hardbreaks", "nobreaks",
                "validate_utf8", "pre_lang", "liberal_html_tag", "extensions", "width",
                "renderer", "highlight", "heading_id_prefix", "heading_self_links"]
REFUSED_VALUES = {"width": 1, "renderer": ledra.HtmlRenderer(), "highlight": print,
                  "heading_id_prefix": "p-"}


def calls():
    doc = ledra.parse("a")
    yield "markdown_to_html", ledra.markdown_to_html, lambda **kw: ledra.markdown_to_html("a", **kw)
    yield "parse", ledra.parse, lambda **kw: ledra.parse("a", **kw)
    yield "Parser", ledra.Parser, ledra.Parser
    for method in ("to_html", "to_xml", "to_commonmark", "to_latex", "to_man", "to_plaintext"):
        yield method, getattr(doc, method), getattr(doc, method)


@pytest.mark.parametrize("name,obj,call", list(calls()), ids=[c[0] for c in calls()])
def test_the_signature_names_exactly_the_keywords_taken(name, obj, call):
    taken = {p.name: p.default for p in inspect.signature(obj).parameters.values()
             if p.kind is inspect.Parameter.KEYWORD_ONLY}
    call(**taken)
    for keyword in ALL_KEYWORDS:
        if keyword not in taken:
            with pytest.raises(TypeError, match=keyword + "= has no effect here"):
                call(**{keyword: REFUSED_VALUES.get(keyword, True)})
