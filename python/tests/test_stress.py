"""Random edits, walks, renders and drops with the garbage collector forced:
nothing may crash, the links must stay consistent, and once everything is
dropped every block of the library must be freed."""
import gc
import random

import pytest

import ledra
from ledra import Node, NodeType, TreeEditError

PIECES = ["# head *em*\n", "para with `code` and [link](/u 't')\n", "> quote\n> more\n",
          "- a\n- b\n  - c\n", "1. one\n2. two\n", "```\ncode\n```\n", "<div>\nhtml\n</div>\n",
          "a  \nhard break\n", "***\n", "text **strong _both_**\n", "[^n]\n\n[^n]: note\n",
          "![img](/i.png)\n", "\n"]
NEW_TYPES = [t for t in NodeType if t is not NodeType.NONE]
EDITS = ["append", "prepend", "insert_before", "insert_after", "replace"]


def check_links(node):
    parent = node.parent
    if parent is not None:
        assert node in list(parent)
    if node.next is not None:
        assert node.next.previous is node
    if node.first_child is not None:
        assert node.first_child.parent is node and node.first_child.previous is None


def random_document(rng):
    text = "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 8)))
    return ledra.parse(text, footnotes=rng.random() < 0.5, smart=rng.random() < 0.5)


def some_nodes(rng, doc, limit):
    nodes = [node for entering, node in doc.walk() if entering]
    return rng.sample(nodes, min(limit, len(nodes)))


@pytest.mark.parametrize("seed", range(24))
def test_random_edit_walk_drop(seed, no_leaks):
    rng = random.Random(seed)
    held = []
    walkers = []
    for step in range(250):
        op = rng.random()
        if op < 0.10 or not held:
            held.extend(some_nodes(rng, random_document(rng), rng.randint(1, 6)))
        elif op < 0.15:
            held.append(Node(rng.choice(NEW_TYPES)))
        elif op < 0.45:
            target, other = rng.choice(held), rng.choice(held)
            try:
                getattr(target, rng.choice(EDITS))(other)
            except TreeEditError:
                pass
        elif op < 0.55:
            rng.choice(held).unlink()
        elif op < 0.70:
            # Drop references; whole trees and detached subtrees go.
            for _ in range(rng.randint(1, 4)):
                if held:
                    held.pop(rng.randrange(len(held)))
        elif op < 0.80:
            walkers.append(rng.choice(held).walk())
        elif op < 0.90 and walkers:
            walker = rng.choice(walkers)
            for entering, node in walker:
                if rng.random() < 0.1:
                    node.unlink()
                if rng.random() < 0.05:
                    held.append(node)
                if rng.random() < 0.2:
                    break
            if rng.random() < 0.5:
                walkers.remove(walker)
        else:
            node = rng.choice(held)
            assert isinstance(node.to_html(sourcepos=True), str)
            assert node.to_xml().startswith("<?xml")
            for child in node:
                if rng.random() < 0.3:
                    child.unlink()
        if step % 10 == 0:
            gc.collect()
        for node in rng.sample(held, min(5, len(held))):
            check_links(node)
    del held, walkers
