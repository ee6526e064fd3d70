"""Threads: conversions run in parallel, and a tree that several threads
render and edit at once stays whole."""
import threading
from concurrent.futures import ThreadPoolExecutor

import ledra
from ledra import Node, NodeType


def test_parallel_conversions_match_serial(sample):
    texts = [sample * (i + 1) + "\n" + str(i) for i in range(32)]
    serial = [ledra.markdown_to_html(t, smart=True) for t in texts]
    with ThreadPoolExecutor(8) as pool:
        parallel = list(pool.map(lambda t: ledra.markdown_to_html(t, smart=True), texts))
        trees = list(pool.map(lambda t: ledra.parse(t, smart=True).to_html(), texts))
    assert parallel == serial == trees


def test_one_tree_rendered_and_edited_by_many_threads(no_leaks):
    doc = ledra.parse("para\n\n" * 2000)
    stop = threading.Event()
    outputs = []

    def render():
        while not stop.is_set():
            outputs.append(doc.to_html())

    def edit():
        for i in range(300):
            para = Node(NodeType.PARAGRAPH)
            text = Node(NodeType.TEXT)
            text.literal = "new %d" % i
            para.append(text)
            doc.prepend(para)
            doc.last_child.unlink()
        stop.set()

    threads = [threading.Thread(target=render) for _ in range(4)]
    threads.append(threading.Thread(target=edit))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    # Every render saw a whole tree, never half of one call's edit.  Each
    # call takes the tree on its own, so a render that runs between an
    # edit's prepend and its unlink sees the new paragraph and all the old
    # ones: 2001.
    assert outputs
    assert all(out.count("<p>") in (2000, 2001) for out in outputs)
    assert all(out.count("<p>") == out.count("</p>") for out in outputs)
    del outputs, doc
