"""The examples of the package's README run as they read."""
import doctest
import importlib.util
import os

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "README.md")


def sections():
    text = open(README, encoding="utf-8").read()
    return [part for part in text.split("\n## ") if ">>> " in part]


@pytest.mark.parametrize("section", sections(), ids=lambda s: s.split("\n", 1)[0])
def test_readme_examples(section):
    if "pygments" in section and importlib.util.find_spec("pygments") is None:
        pytest.skip("Pygments is not installed")
    globs = {}
    # Sections go on from the names the ones before them made.
    for earlier in sections():
        if earlier == section:
            break
        run(earlier, globs, report=False)
    run(section, globs, report=True)


def run(text, globs, report):
    test = doctest.DocTestParser().get_doctest(text, globs, "README", README, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test, out=(lambda s: None) if not report else None, clear_globs=False)
    globs.update(test.globs)
    if report:
        assert runner.failures == 0


def test_the_package_docstring_examples():
    import ledra

    assert doctest.testmod(ledra, optionflags=doctest.ELLIPSIS).failed == 0
