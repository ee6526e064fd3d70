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
    assert top - {"_Text"} >= set(ledra.__all__)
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
