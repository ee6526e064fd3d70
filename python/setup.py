"""Builds the ledra extension module with the library's sources compiled in.

From the repository the sources are taken from ../src, ../extensions (the
extension pack) and ../include, as ../cmake/library.txt lists them with
their flags and definitions; an sdist carries a copy of them under
vendor/.  Environment knobs:
  LEDRA_PY_SANITIZE=1  build with AddressSanitizer and UBSan (tests only)
  LEDRA_PY_TEST_HOOKS=1  build with the library's test hooks (tests only:
                       a lowered output limit)
  LEDRA_PY_JOBS=n      compile n sources at a time (default: up to 6)
"""
import atexit
import glob
import os
import shutil
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
os.chdir(HERE)  # the source paths below are relative to this directory

if os.path.isdir(os.path.join("vendor", "src")):
    LIB_ROOT = "vendor"
else:
    LIB_ROOT = ".."
LIB_SRC = os.path.join(LIB_ROOT, "src")
LIB_INCLUDE = os.path.join(LIB_ROOT, "include")
PACK_SRC = os.path.join(LIB_ROOT, "extensions")
# The library's and the pack's sources and their compile description,
# copied into an sdist.
VENDORED = (("src", ("*.cc", "*.h", "*.inc")),
            ("extensions", ("*.cc", "*.h", "*.inc")),
            ("include", ("*.h",)), ("cmake", ("library.txt",)))


def read_compile(root):
    """The library's compile as cmake/library.txt describes it: a dict of
    lists by kind (source, pack, flag, define, ...), paths under root."""
    kinds = {}
    with open(os.path.join(root, "cmake", "library.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, value = line.split(None, 1)
            kinds.setdefault(kind, []).append(value)
    for kind in ("source", "pack", "include", "pack-include"):
        kinds[kind] = [os.path.join(root, v) for v in kinds.get(kind, [])]
    return kinds


COMPILE = read_compile(LIB_ROOT)

# The flags the library is built with (no exceptions, no RTTI, no C++
# runtime), then the module's own.
CXX_FLAGS = ["-std=" + COMPILE["standard"][0]] + COMPILE.get("flag", [])
# The stable ABI of CPython 3.8: one abi3 module serves 3.8 and every later
# version.
LIMITED_API = "0x03080000"
LINK_FLAGS = ["-Wl,--version-script=" + os.path.join("ext", "ledra.map")]

if os.environ.get("LEDRA_PY_SANITIZE"):
    san = ["-fsanitize=address,undefined", "-fno-omit-frame-pointer",
           "-fno-sanitize-recover=undefined", "-O1", "-g"]
    CXX_FLAGS += san
    LINK_FLAGS += san


class BuildExt(build_ext):
    """Compiles the sources in parallel and links with the C driver, so that
    the module, like the library, needs no C++ runtime."""

    def initialize_options(self):
        super().initialize_options()
        self.parallel = int(os.environ.get("LEDRA_PY_JOBS", min(6, os.cpu_count() or 1)))


# Builds and installs write nothing into the source tree: the build
# directory, the egg-info and the sdist's release tree go to a scratch
# directory, removed at exit.
SCRATCH = tempfile.mkdtemp(prefix="ledra-build-")
atexit.register(shutil.rmtree, SCRATCH, True)


class SDist(sdist):
    """Puts a copy of the library's sources into the sdist under vendor/, and
    makes the release tree in the scratch directory."""

    def make_distribution(self):
        stage = os.path.join(SCRATCH, "sdist")
        base_dir = self.distribution.get_fullname()
        self.make_release_tree(os.path.join(stage, base_dir), self.filelist.files)
        base_name = os.path.abspath(os.path.join(self.dist_dir, base_dir))
        self.archive_files = [
            self.make_archive(base_name, fmt, root_dir=stage, base_dir=base_dir,
                              owner=self.owner, group=self.group)
            for fmt in self.formats]
        for archive in self.archive_files:
            self.distribution.dist_files.append(("sdist", "", archive))

    def make_release_tree(self, base_dir, files):
        # The extension's sources outside this directory go under vendor/
        # instead of beside the release tree.
        files = [f for f in files if not f.startswith("..")]
        super().make_release_tree(base_dir, files)
        if LIB_ROOT == "vendor":
            return
        for sub, patterns in VENDORED:
            dest = os.path.join(base_dir, "vendor", sub)
            os.makedirs(dest, exist_ok=True)
            for pattern in patterns:
                for path in glob.glob(os.path.join("..", sub, pattern)):
                    shutil.copy2(path, dest)
        shutil.copy2(os.path.join("..", "LICENSE"), base_dir)


sources = [os.path.join("ext", "_ledra.cc")] + COMPILE["source"] + COMPILE["pack"]


def definition(text):
    name, _, value = text.partition("=")
    return (name, value or None)


setup(
    ext_modules=[
        Extension(
            "ledra._ledra",
            sources=sources,
            include_dirs=COMPILE["include"] + COMPILE["pack-include"],
            # The pack is linked in (no export attribute).  The library's and
            # the pack's definitions apply to all the sources, which is safe
            # while each names only what its own code reads.
            define_macros=[("LEDRA_EXTENSIONS_STATIC", "1")]
            + [definition(d) for d in COMPILE.get("define", [])
               + COMPILE.get("pack-define", [])]
            + [("Py_LIMITED_API", LIMITED_API)]
            + ([("LEDRA_TEST_HOOKS", "1")] if os.environ.get("LEDRA_PY_TEST_HOOKS") else []),
            py_limited_api=True,
            extra_compile_args=CXX_FLAGS,
            extra_link_args=LINK_FLAGS,
            depends=glob.glob(os.path.join(LIB_SRC, "*.h"))
            + glob.glob(os.path.join(LIB_SRC, "*.inc"))
            + glob.glob(os.path.join(PACK_SRC, "*.h"))
            + glob.glob(os.path.join(PACK_SRC, "*.inc"))
            + glob.glob(os.path.join(LIB_INCLUDE, "*.h")),
            language="c",
        )
    ],
    cmdclass={"build_ext": BuildExt, "sdist": SDist},
    options={
        "build": {"build_base": os.path.join(SCRATCH, "build")},
        "egg_info": {"egg_base": SCRATCH},
        # One wheel for CPython 3.8 and every later version.
        "bdist_wheel": {"py_limited_api": "cp38"},
    },
)
