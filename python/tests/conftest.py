"""Shared fixtures.  The package under test is whichever `ledra` is first on
sys.path: the runner (python/run_tests.sh) puts a fresh build there."""
import gc

import pytest
from hypothesis import settings

# The same examples on every run, so that a result never depends on the
# seed; the round-trip properties then fail the same way wherever they fail.
settings.register_profile("ledra", derandomize=True, database=None)
settings.load_profile("ledra")

import ledra
from ledra import _ledra

# Start counting the library's memory blocks before any tree exists.
_ledra._live_blocks()


@pytest.fixture
def no_leaks():
    """Checks that a test frees every block it made, each exactly once: the
    count would go below the start on a double free (the sanitizer build
    catches those outright)."""
    gc.collect()
    before = _ledra._live_blocks()
    yield
    gc.collect()
    assert _ledra._live_blocks() == before


@pytest.fixture
def sample():
    return (
        "# Title\n"
        "\n"
        "Some *emphasis*, `code` and a [link](/url \"the title\").\n"
        "\n"
        "3) three\n"
        "4) four\n"
        "\n"
        "```python\n"
        "print(1)\n"
        "```\n"
    )


def types(node):
    """The type names of node's children."""
    return [child.type_name for child in node]


pytest.types = types


# No example database on disk, no deadline (the sanitizer build is slow).
from hypothesis import settings  # noqa: E402

settings.register_profile("ledra", database=None, deadline=None)
settings.load_profile("ledra")
