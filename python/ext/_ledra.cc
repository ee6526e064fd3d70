// The ledra extension module: markdown_to_html, parse, Parser and Node over
// the library's C interface, with the library's sources built in.
//
// Ownership.  A C tree is owned by one Tree record, a plain reference count
// kept under the GIL: every Python Node holds one reference on the Tree of
// the tree it lives in, and the C node points back at its Python Node
// through user_data, so a C node has at most one Python object and a walk
// over a subtree finds every Python object inside it.  Edits keep the rule
// "every Python Node counts on the Tree whose root is above it":
//   - unlinking a node makes it the root of a new Tree and moves the Python
//     objects of its subtree there;
//   - inserting a node moves the Python objects of its subtree to the
//     destination's Tree, and when the node was the root of a Tree, that
//     Tree gives the root up;
// and the Tree frees its root (and with it the whole tree) when its last
// Python object goes.  A dropped node that nobody else points into is thus
// freed exactly once, with the rest of its detached subtree.
//
// Threads.  Parsing and rendering run without the GIL.  While a tree is
// rendered without the GIL it is marked busy, and any other operation on it
// first waits (without the GIL) for the render to end, so a tree is never
// read and changed at the same time and renders of one tree take turns.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <errno.h>
#include <fcntl.h>
#include <pythread.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"

// The library's own parts that a walk of the HTML renderer with Python
// code in it uses: they are compiled into this module.
#include "buffer.h"
#include "html.h"
#include "iterator.h"
#include "scanners.h"
#include "syntax_extension.h"

// ---------------------------------------------------------------------------
// The allocator: the default one, with an optional count of live blocks that
// the tests use to see that every tree is freed, and freed once.
// ---------------------------------------------------------------------------

static int S_counting = 0;
static long S_live_blocks = 0;

static void S_count(long delta) {
  if (S_counting)
    __atomic_add_fetch(&S_live_blocks, delta, __ATOMIC_RELAXED);
}

static void *S_calloc(size_t count, size_t size) {
  void *block = ledra_get_default_mem_allocator()->calloc(count, size);
  S_count(1);
  return block;
}

static void *S_realloc(void *block, size_t size) {
  void *grown = ledra_get_default_mem_allocator()->realloc(block, size);
  if (!block)
    S_count(1);
  return grown;
}

static void S_free(void *block) {
  if (block)
    S_count(-1);
  ledra_get_default_mem_allocator()->free(block);
}

static ledra_mem S_mem = {S_calloc, S_realloc, S_free};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static PyObject *S_NodeType;   // enum.IntEnum of the node types
static PyObject *S_ListType;   // enum.IntEnum of ledra_list_type
static PyObject *S_DelimType;  // enum.IntEnum of ledra_delim_type
static PyObject *S_node_types; // dict: type code -> NodeType member
static PyObject *S_TreeEditError;
static PyObject *S_extension_names; // tuple of the registered names
static PyObject *S_comma;           // ", "
static PyTypeObject *S_Node_type;
static PyTypeObject *S_Walker_type;
static PyTypeObject *S_Children_type;
static PyTypeObject *S_Parser_type;
static PyTypeObject *S_Converter_type;
static PyTypeObject *S_Batch_type;

// Raises TypeError "<what>, not <type of obj>", what made by printf from
// format.
[[gnu::format(printf, 2, 3)]] static void
S_wrong_type(PyObject *obj, const char *format, ...) {
  char what[200];
  va_list args;
  va_start(args, format);
  vsnprintf(what, sizeof what, format, args);
  va_end(args);
  PyObject *name = PyObject_GetAttrString(
      reinterpret_cast<PyObject *>(Py_TYPE(obj)), "__name__");
  if (name)
    PyErr_Format(PyExc_TypeError, "%s, not %U", what, name);
  Py_XDECREF(name);
}

// The UTF-8 bytes of a str, as a new bytes object; null with an exception
// for what is not a str or does not encode (lone surrogates).
static PyObject *S_utf8_of(PyObject *str) {
  return PyUnicode_AsUTF8String(str);
}

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

// A name and its code: enum members.
struct S_named {
  const char *name;
  long value;
};

// The stages that read options: parsing, and each renderer.  The LaTeX, man
// and plain-text writers read the same options and count as one stage.
enum S_stage : unsigned {
  S_PARSING = 1,
  S_HTML = 2,
  S_XML = 4,
  S_COMMONMARK = 8,
  S_TEXT = 16,
};

// How each stage is named in the message that says where a keyword belongs.
static constexpr struct {
  S_stage stage;
  const char *where;
} S_STAGE_NAMES[] = {
    {S_PARSING, "parsing (parse(), Parser(), markdown_to_html())"},
    {S_HTML, "HTML output (to_html(), markdown_to_html())"},
    {S_XML, "XML output (to_xml())"},
    {S_COMMONMARK, "CommonMark output (to_commonmark())"},
    {S_TEXT, "the text formats (to_latex(), to_man(), to_plaintext())"},
};

// Every keyword that sets an option bit, with the stages that read it.
struct S_option {
  const char *name;
  int bit;
  unsigned stages;
};

static constexpr S_option S_OPTIONS[] = {
    {"smart", LEDRA_OPT_SMART, S_PARSING | S_COMMONMARK},
    {"footnotes", LEDRA_OPT_FOOTNOTES, S_PARSING},
    {"safe", LEDRA_OPT_SAFE, S_HTML},
    {"sourcepos", LEDRA_OPT_SOURCEPOS, S_PARSING | S_HTML | S_XML},
    {"hardbreaks", LEDRA_OPT_HARDBREAKS, S_HTML | S_COMMONMARK | S_TEXT},
    {"nobreaks", LEDRA_OPT_NOBREAKS, S_HTML | S_COMMONMARK | S_TEXT},
    {"validate_utf8", LEDRA_OPT_VALIDATE_UTF8, S_PARSING},
    {"pre_lang", LEDRA_OPT_PRE_LANG, S_HTML},
    {"liberal_html_tag", LEDRA_OPT_LIBERAL_HTML_TAG, S_PARSING | S_COMMONMARK},
};

// The keywords that are not option bits, with the stages that read them.
static constexpr unsigned S_EXTENSIONS_STAGES = S_PARSING | S_HTML;
static constexpr unsigned S_WIDTH_STAGES = S_COMMONMARK | S_TEXT;
static constexpr unsigned S_WRITER_STAGES = S_HTML; // renderer=, highlight=

// A function that takes keywords: its name as messages show it ("parse()"),
// the stages it runs, and whether
// it makes a tree that remembers every option bit for its renders (so that
// it takes the render options too).
struct S_entry {
  const char *name;
  unsigned stages;
  bool remembers;
};

static constexpr S_entry S_MARKDOWN_TO_HTML = {"markdown_to_html()",
                                               S_PARSING | S_HTML, false};
static constexpr S_entry S_PARSE = {"parse()", S_PARSING, true};
static constexpr S_entry S_PARSER = {"Parser()", S_PARSING, true};

// Extensions named by one call.  More than this many names is an error:
// a document needs a handful at most.
static constexpr int S_MAX_EXTENSIONS = 32;

// The extensions named by a call, and those a tree was parsed with.
struct S_extension_set {
  int n = 0;
  ledra_syntax_extension *list[S_MAX_EXTENSIONS];
};

struct S_call_options {
  int bits = 0;
  int given = 0; // the bits a keyword named, true or false
  int width = 0;
  bool has_extensions = false; // "extensions" was given
  S_extension_set extensions;
  // heading_id_prefix= (a str, borrowed from the call) and
  // heading_self_links=
  PyObject *heading_prefix = nullptr;
  int heading_self_links = -1;
  PyObject *renderer = nullptr;  // an HtmlRenderer (borrowed from the call)
  PyObject *highlight = nullptr; // a callable for code blocks (borrowed)
};

// The set as the list the HTML renderer takes (its tag filters apply),
// linked through cells the caller provides; null when empty.
static ledra_llist *S_extension_list(const S_extension_set &set,
                                     ledra_llist (&cells)[S_MAX_EXTENSIONS]) {
  for (int i = 0; i < set.n; ++i) {
    cells[i].payload = set.list[i];
    cells[i].next = i + 1 < set.n ? &cells[i + 1] : nullptr;
  }
  return set.n ? &cells[0] : nullptr;
}

// The extension of the given name in the library's registry, or null.
static ledra_syntax_extension *S_find_extension(const char *name) {
  return ledra_find_syntax_extension(name);
}

static bool S_resolve_extensions(PyObject *names, S_call_options *out) {
  out->has_extensions = true;
  out->extensions.n = 0;
  if (PyUnicode_Check(names) || PyBytes_Check(names)) {
    PyErr_SetString(PyExc_TypeError,
                    "extensions must be a sequence of names, not a string");
    return false;
  }
  PyObject *iter = PyObject_GetIter(names);
  if (!iter) {
    PyErr_Clear();
    S_wrong_type(names, "extensions must be a sequence of names");
    return false;
  }
  PyObject *item;
  bool ok = true;
  while (ok && (item = PyIter_Next(iter))) {
    if (!PyUnicode_Check(item)) {
      S_wrong_type(item, "extension names must be str");
      ok = false;
    } else {
      PyObject *utf8 = S_utf8_of(item);
      const char *name = utf8 ? PyBytes_AsString(utf8) : nullptr;
      // A name with a null character in it names nothing.
      ledra_syntax_extension *ext =
          name && strlen(name) == static_cast<size_t>(PyBytes_Size(utf8))
              ? S_find_extension(name)
              : nullptr;
      if (!name) {
        ok = false;
      } else if (!ext) {
        PyObject *known = PyUnicode_Join(S_comma, S_extension_names);
        if (known)
          PyErr_Format(PyExc_ValueError,
                       "unknown extension: %s (available: %U)", name, known);
        Py_XDECREF(known);
        ok = false;
      } else if (out->extensions.n == S_MAX_EXTENSIONS) {
        PyErr_Format(PyExc_ValueError, "more than %d extensions",
                     S_MAX_EXTENSIONS);
        ok = false;
      } else {
        out->extensions.list[out->extensions.n++] = ext;
      }
      Py_XDECREF(utf8);
    }
    Py_DECREF(item);
  }
  Py_DECREF(iter);
  return ok && !PyErr_Occurred();
}

// 1 when obj is a ledra.HtmlRenderer, 0 when not, -1 with an exception.
static int S_is_html_renderer(PyObject *obj) {
  // The class is the package's own, written in Python.
  static PyObject *html_renderer = nullptr;
  if (!html_renderer) {
    PyObject *module = PyImport_ImportModule("ledra._html");
    html_renderer =
        module ? PyObject_GetAttrString(module, "HtmlRenderer") : nullptr;
    Py_XDECREF(module);
    if (!html_renderer)
      return -1;
  }
  return PyObject_IsInstance(obj, html_renderer);
}

// Refuses a keyword that the entry's stages do not read, naming the stages
// that do.
static bool S_misplaced(const S_entry &entry, PyObject *name, unsigned stages) {
  char where[400] = "";
  size_t used = 0;
  int count = 0, total = 0;
  for (const auto &s : S_STAGE_NAMES)
    total += (stages & s.stage) != 0;
  for (const auto &s : S_STAGE_NAMES) {
    if (!(stages & s.stage))
      continue;
    const char *sep = count == 0 ? "" : count + 1 == total ? " and " : ", ";
    used += static_cast<size_t>(
        snprintf(where + used, sizeof where - used, "%s%s", sep, s.where));
    ++count;
  }
  PyErr_Format(PyExc_TypeError, "%s: %U= has no effect here; it applies to %s",
               entry.name, name, where);
  return false;
}

// Reads one keyword argument of the entry: an option keyword, or
// "extensions" or "width" where the entry's stages read them.
static bool S_keyword(const S_entry &entry, PyObject *name, PyObject *value,
                      S_call_options *out) {
  auto is = [name](const char *s) {
    return PyUnicode_CompareWithASCIIString(name, s) == 0;
  };
  // None stands for a keyword not given: the default, or for a tree's
  // renders what the tree was parsed with.
  bool unset = value == Py_None;
  for (const S_option &opt : S_OPTIONS) {
    if (!is(opt.name))
      continue;
    if (!entry.remembers && !(opt.stages & entry.stages))
      return S_misplaced(entry, name, opt.stages);
    if (unset)
      return true;
    int truth = PyObject_IsTrue(value);
    if (truth < 0)
      return false;
    out->bits = truth ? (out->bits | opt.bit) : (out->bits & ~opt.bit);
    out->given |= opt.bit;
    return true;
  }
  if (is("extensions")) {
    if (!(entry.stages & S_EXTENSIONS_STAGES))
      return S_misplaced(entry, name, S_EXTENSIONS_STAGES);
    return unset || S_resolve_extensions(value, out);
  }
  if (is("heading_id_prefix") || is("heading_self_links")) {
    if (!(entry.stages & S_PARSING))
      return S_misplaced(entry, name, S_PARSING);
    if (unset)
      return true;
    if (is("heading_self_links")) {
      int truth = PyObject_IsTrue(value);
      if (truth < 0)
        return false;
      out->heading_self_links = truth;
      return true;
    }
    if (!PyUnicode_Check(value)) {
      S_wrong_type(value, "heading_id_prefix must be str");
      return false;
    }
    out->heading_prefix = value;
    return true;
  }
  if (is("renderer") || is("highlight")) {
    if (!(entry.stages & S_WRITER_STAGES))
      return S_misplaced(entry, name, S_WRITER_STAGES);
    if (unset)
      return true;
    if (is("highlight")) {
      if (!PyCallable_Check(value)) {
        S_wrong_type(value, "highlight must be callable");
        return false;
      }
      out->highlight = value;
      return true;
    }
    int is_renderer = S_is_html_renderer(value);
    if (is_renderer <= 0) {
      if (is_renderer == 0)
        S_wrong_type(value, "renderer must be a ledra.HtmlRenderer");
      return false;
    }
    out->renderer = value;
    return true;
  }
  if (is("width")) {
    if (!(entry.stages & S_WIDTH_STAGES))
      return S_misplaced(entry, name, S_WIDTH_STAGES);
    long width = PyLong_AsLong(value);
    if (width == -1 && PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError))
        return false;
      PyErr_Clear();
      width = -1;
    }
    if (width < 0 || width > INT32_MAX) {
      PyErr_SetString(PyExc_ValueError,
                      "width must be 0 to 2147483647 (0: no wrapping)");
      return false;
    }
    out->width = static_cast<int>(width);
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'",
               entry.name, name);
  return false;
}

// Heading ids configured by heading_id_prefix= and heading_self_links=:
// an extension of its own for each configuration, made on first use and
// kept for the life of the process, since the trees parsed with it point
// to it.  Parsers on other threads only read them.
static constexpr int S_MAX_HEADING_CONFIGS = 16;
static ledra_syntax_extension *S_heading_configs[S_MAX_HEADING_CONFIGS];
static int S_heading_config_count = 0;

// The configured extension in place of the registered one, for a prefix
// of length bytes (a null character makes it no prefix).
static bool S_configure_heading_ids_as(S_call_options *out, const char *prefix,
                                       Py_ssize_t length) {
  bool self_links = out->heading_self_links == 1;
  if (!prefix[0] && !self_links)
    return true;
  ledra_syntax_extension *registered =
      ledra_find_syntax_extension("heading_ids");
  int at = -1;
  for (int i = 0; i < out->extensions.n; ++i)
    if (out->extensions.list[i] == registered)
      at = i;
  if (at < 0) {
    PyErr_SetString(PyExc_TypeError,
                    "heading_id_prefix= and heading_self_links= need "
                    "\"heading_ids\" in extensions");
    return false;
  }
  ledra_syntax_extension *ext = nullptr;
  for (int i = 0; i < S_heading_config_count && !ext; ++i)
    if (strcmp(ledra_extensions_heading_ids_get_prefix(S_heading_configs[i]),
               prefix) == 0 &&
        ledra_extensions_heading_ids_get_self_links(S_heading_configs[i]) ==
            self_links)
      ext = S_heading_configs[i];
  if (!ext) {
    if (S_heading_config_count == S_MAX_HEADING_CONFIGS) {
      PyErr_Format(PyExc_ValueError,
                   "more than %d heading id configurations in one process",
                   S_MAX_HEADING_CONFIGS);
      return false;
    }
    ext = ledra_extensions_heading_ids_new();
    if (static_cast<size_t>(length) != strlen(prefix) ||
        !ledra_extensions_heading_ids_set_prefix(ext, prefix)) {
      ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
      PyErr_SetString(PyExc_ValueError, "heading_id_prefix must hold no white "
                                        "space or control characters");
      return false;
    }
    ledra_extensions_heading_ids_set_self_links(ext, self_links);
    S_heading_configs[S_heading_config_count++] = ext;
  }
  out->extensions.list[at] = ext;
  return true;
}

// The heading_ids extension of the call's configuration in place of the
// registered one; false with an exception.
static bool S_configure_heading_ids(S_call_options *out) {
  PyObject *utf8 = out->heading_prefix ? S_utf8_of(out->heading_prefix)
                                       : PyBytes_FromString("");
  if (!utf8)
    return false;
  bool ok = S_configure_heading_ids_as(out, PyBytes_AsString(utf8),
                                       PyBytes_Size(utf8));
  Py_DECREF(utf8);
  return ok;
}

// Reads the keyword arguments of a call (kwargs may be null).
static bool S_parse_keywords(const S_entry &entry, PyObject *kwargs,
                             S_call_options *out) {
  PyObject *key, *value;
  Py_ssize_t pos = 0;
  while (kwargs && PyDict_Next(kwargs, &pos, &key, &value)) {
    if (!S_keyword(entry, key, value, out))
      return false;
  }
  if (out->heading_prefix || out->heading_self_links >= 0)
    return S_configure_heading_ids(out);
  return true;
}

// ---------------------------------------------------------------------------
// Input and output text
// ---------------------------------------------------------------------------

// The UTF-8 bytes of a str, or the bytes of a bytes-like object, held by a
// bytes object: they stay valid and unchanged while it lives, also without
// the GIL.  Other bytes-like objects (bytearray, memoryview, array) are
// copied, since another thread could change them during the parse.
struct S_text {
  const char *bytes = nullptr;
  Py_ssize_t length = 0;
  PyObject *owner = nullptr;

  ~S_text() { Py_XDECREF(owner); }
};

static bool S_get_text(PyObject *obj, S_text *text, const char *what) {
  if (PyUnicode_Check(obj)) {
    text->owner = S_utf8_of(obj);
  } else if (PyBytes_Check(obj)) {
    Py_INCREF(obj);
    text->owner = obj;
  } else {
    PyObject *view = PyMemoryView_FromObject(obj);
    if (!view) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError))
        return false;
      PyErr_Clear();
      S_wrong_type(obj, "%s must be str or bytes", what);
      return false;
    }
    text->owner = PyBytes_FromObject(view);
    Py_DECREF(view);
  }
  char *bytes;
  if (!text->owner ||
      PyBytes_AsStringAndSize(text->owner, &bytes, &text->length) < 0)
    return false;
  text->bytes = bytes;
  return true;
}

// Output and node strings are UTF-8 unless the input was not; bytes that
// do not decode become U+FFFD.
static PyObject *S_str(const char *s) {
  if (!s)
    Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(s, static_cast<Py_ssize_t>(strlen(s)), "replace");
}

// Raises the error of a rendering that returned null: its output would
// have passed the size of the library's buffers.  Every input is valid
// Markdown, so it is no ValueError: like a string too large to allocate,
// it is a MemoryError.
static void S_too_large(const char *format) {
  PyErr_Format(PyExc_MemoryError,
               "the %s output would pass %d bytes, the most one rendering "
               "may write",
               format, LEDRA_STRBUF_MAX_SIZE);
}

// Takes a renderer's output, allocated through free_mem, in the named
// format; null when the rendering failed.
static PyObject *S_take_output(char *out, ledra_mem *free_mem,
                               const char *format) {
  if (!out) {
    S_too_large(format);
    return nullptr;
  }
  PyObject *result = S_str(out);
  free_mem->free(out);
  return result;
}

// ---------------------------------------------------------------------------
// Trees
// ---------------------------------------------------------------------------

// What a tree was parsed with, which its renders apply unless a call says
// otherwise (the HTML renders apply the extensions' tag filters); a part of
// another tree keeps what that tree was parsed with.
struct S_origin {
  S_extension_set extensions;
  int options = 0;
};

struct Tree {
  Py_ssize_t refs;
  ledra_node *root; // null once the root went into another tree
  S_origin origin;
  int busy;                // being rendered right now
  unsigned long owner;     // by this thread (its renderer methods may read)
  int waiters;             // other operations waiting for that render
  PyThread_type_lock lock; // held by that render; made on first render
};

static Tree *S_tree_new(ledra_node *root, const S_origin &origin) {
  auto *tree = static_cast<Tree *>(PyMem_Calloc(1, sizeof(Tree)));
  if (!tree) {
    PyErr_NoMemory();
    return nullptr;
  }
  tree->root = root;
  tree->origin = origin;
  return tree;
}

static void S_tree_incref(Tree *tree) { tree->refs++; }

static void S_tree_decref(Tree *tree) {
  if (--tree->refs > 0)
    return;
  ledra_node_free(tree->root);
  if (tree->lock)
    PyThread_free_lock(tree->lock);
  PyMem_Free(tree);
}

// Waits without the GIL until the render that holds the tree ends.
static void S_tree_wait(Tree *tree) {
  S_tree_incref(tree);
  tree->waiters++;
  Py_BEGIN_ALLOW_THREADS;
  PyThread_acquire_lock(tree->lock, WAIT_LOCK);
  PyThread_release_lock(tree->lock);
  Py_END_ALLOW_THREADS;
  tree->waiters--;
  S_tree_decref(tree);
}

// ---------------------------------------------------------------------------
// Node objects
// ---------------------------------------------------------------------------

struct NodeObject {
  PyObject_HEAD ledra_node *node; // null once the library freed the node
  Tree *tree;
};

// Called by the library when it frees a node that has a Python object (it
// merges adjacent text nodes in some passes): the object stays, empty.
static void S_node_freed(ledra_mem *, void *user_data) {
  static_cast<NodeObject *>(user_data)->node = nullptr;
}

// The Python object of a node of the given tree (a new reference), made on
// first use; None for a null node.
static PyObject *S_wrap(ledra_node *node, Tree *tree) {
  if (!node)
    Py_RETURN_NONE;
  auto *existing = static_cast<PyObject *>(ledra_node_get_user_data(node));
  if (existing) {
    Py_INCREF(existing);
    return existing;
  }
  auto *self = PyObject_New(NodeObject, S_Node_type);
  if (!self)
    return nullptr;
  self->node = node;
  self->tree = tree;
  S_tree_incref(tree);
  ledra_node_set_user_data(node, self);
  ledra_node_set_user_data_free_func(node, S_node_freed);
  return reinterpret_cast<PyObject *>(self);
}

// A Python object for the root of a new tree.
static PyObject *S_wrap_root(ledra_node *root, const S_origin &origin) {
  Tree *tree = S_tree_new(root, origin);
  if (!tree) {
    ledra_node_free(root);
    return nullptr;
  }
  PyObject *obj = S_wrap(root, tree);
  if (!obj) {
    tree->refs = 1;
    S_tree_decref(tree);
  }
  return obj;
}

static void S_Node_dealloc(PyObject *obj) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  PyTypeObject *type = Py_TYPE(obj);
  if (self->node) {
    ledra_node_set_user_data(self->node, nullptr);
    ledra_node_set_user_data_free_func(self->node, nullptr);
  }
  S_tree_decref(self->tree);
  PyObject_Free(obj);
  Py_DECREF(type);
}

// The node, once no render holds its tree; null with an exception when the
// library has freed it.
// Whether this thread renders the tree: it is in a renderer method.
static bool S_rendering_here(const Tree *tree) {
  return tree->busy && tree->owner == PyThread_get_thread_ident();
}

// The node, once no render of another thread holds its tree; null with an
// exception when the library has freed it.
static ledra_node *S_ready(NodeObject *self) {
  for (;;) {
    if (!self->node) {
      PyErr_SetString(PyExc_RuntimeError,
                      "the node no longer exists: the library merged it "
                      "into a neighbouring text node");
      return nullptr;
    }
    if (!self->tree->busy || S_rendering_here(self->tree))
      return self->node;
    S_tree_wait(self->tree);
  }
}

// The node, ready to be changed: a renderer method may read the tree it
// renders but not change it under the render's walk.
static ledra_node *S_ready_to_change(NodeObject *self) {
  ledra_node *node = S_ready(self);
  if (node && self->tree->busy) {
    PyErr_SetString(PyExc_RuntimeError,
                    "a tree cannot be changed while it is being rendered");
    return nullptr;
  }
  return node;
}

static bool S_ready2(NodeObject *a, NodeObject *b) {
  for (;;) {
    if (!S_ready(a) || !S_ready(b))
      return false;
    // Waiting for b's tree may have let a render of a's tree begin.
    if (!a->tree->busy || S_rendering_here(a->tree))
      return true;
  }
}

// Moves the Python objects of the subtree under top to dest.
static void S_adopt(ledra_node *top, Tree *dest) {
  ledra_node *cur = top;
  for (;;) {
    auto *obj = static_cast<NodeObject *>(ledra_node_get_user_data(cur));
    if (obj && obj->tree != dest) {
      Tree *old = obj->tree;
      S_tree_incref(dest);
      obj->tree = dest;
      // May free the old tree: top is no longer under its root.
      S_tree_decref(old);
    }
    if (ledra_node_first_child(cur)) {
      cur = ledra_node_first_child(cur);
      continue;
    }
    while (cur != top && !ledra_node_next(cur))
      cur = ledra_node_parent(cur);
    if (cur == top)
      return;
    cur = ledra_node_next(cur);
  }
}

static bool S_is_node(PyObject *obj, const char *what) {
  if (PyObject_TypeCheck(obj, S_Node_type))
    return true;
  S_wrong_type(obj, "%s must be a ledra.Node", what);
  return false;
}

// ---------------------------------------------------------------------------
// Node: construction, type and structure
// ---------------------------------------------------------------------------

static PyObject *S_Node_new(PyTypeObject *, PyObject *args, PyObject *kwargs) {
  PyObject *type_obj;
  static const char *kwlist[] = {"type", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:Node",
                                   const_cast<char **>(kwlist), &type_obj))
    return nullptr;
  long code = PyLong_AsLong(type_obj);
  if (code == -1 && PyErr_Occurred())
    return nullptr;
  PyObject *member = PyLong_FromLong(code);
  if (!member)
    return nullptr;
  int known = PyDict_Contains(S_node_types, member);
  Py_DECREF(member);
  if (known < 0)
    return nullptr;
  if (!known || code == LEDRA_NODE_NONE) {
    PyErr_Format(PyExc_ValueError, "not a node type: %ld", code);
    return nullptr;
  }
  return S_wrap_root(
      ledra_node_new_with_mem(static_cast<ledra_node_type>(code), &S_mem),
      S_origin());
}

static PyObject *S_type_of(ledra_node *node) {
  PyObject *code = PyLong_FromLong(ledra_node_get_type(node));
  if (!code)
    return nullptr;
  PyObject *member = PyDict_GetItemWithError(S_node_types, code);
  if (member) {
    Py_DECREF(code);
    Py_INCREF(member);
    return member;
  }
  // Types that extensions add have no member: their code stands as an int.
  return PyErr_Occurred() ? nullptr : code;
}

#define S_NODE_OR_FAIL(obj)                                                    \
  auto *self = reinterpret_cast<NodeObject *>(obj);                            \
  ledra_node *node = S_ready(self);                                            \
  if (!node)                                                                   \
    return nullptr;

static PyObject *S_get_type(PyObject *obj, void *) {
  S_NODE_OR_FAIL(obj);
  return S_type_of(node);
}

static PyObject *S_get_type_name(PyObject *obj, void *) {
  S_NODE_OR_FAIL(obj);
  return S_str(ledra_node_get_type_string(node));
}

typedef ledra_node *(*S_link_func)(ledra_node *);

static constexpr S_link_func S_LINKS[] = {
    ledra_node_parent, ledra_node_first_child, ledra_node_last_child,
    ledra_node_next, ledra_node_previous};

static PyObject *S_get_link(PyObject *obj, void *closure) {
  S_NODE_OR_FAIL(obj);
  S_link_func link = S_LINKS[reinterpret_cast<intptr_t>(closure)];
  return S_wrap(link(node), self->tree);
}

// ---------------------------------------------------------------------------
// Node: attributes
// ---------------------------------------------------------------------------

typedef const char *(*S_string_getter)(ledra_node *);
typedef int (*S_string_setter)(ledra_node *, const char *);

struct S_string_attr {
  const char *name;
  S_string_getter get;
  S_string_setter set;
};

static constexpr S_string_attr S_STRING_ATTRS[] = {
    {"literal", ledra_node_get_literal, ledra_node_set_literal},
    {"url", ledra_node_get_url, ledra_node_set_url},
    {"title", ledra_node_get_title, ledra_node_set_title},
    {"fence_info", ledra_node_get_fence_info, ledra_node_set_fence_info},
    {"on_enter", ledra_node_get_on_enter, ledra_node_set_on_enter},
    {"on_exit", ledra_node_get_on_exit, ledra_node_set_on_exit},
    {"heading_id", ledra_extensions_heading_get_id,
     ledra_extensions_heading_set_id},
};

static PyObject *S_get_string(PyObject *obj, void *closure) {
  S_NODE_OR_FAIL(obj);
  return S_str(S_STRING_ATTRS[reinterpret_cast<intptr_t>(closure)].get(node));
}

static int S_refuse_attribute(ledra_node *node, const char *name) {
  PyErr_Format(PyExc_TypeError, "a %s node has no %s",
               ledra_node_get_type_string(node), name);
  return -1;
}

static int S_check_not_deleted(PyObject *value, const char *name) {
  if (value)
    return 0;
  PyErr_Format(PyExc_AttributeError, "cannot delete %s", name);
  return -1;
}

static int S_set_string(PyObject *obj, PyObject *value, void *closure) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  const S_string_attr &attr =
      S_STRING_ATTRS[reinterpret_cast<intptr_t>(closure)];
  if (S_check_not_deleted(value, attr.name) < 0)
    return -1;
  if (!PyUnicode_Check(value)) {
    S_wrong_type(value, "%s must be str", attr.name);
    return -1;
  }
  S_text text;
  if (!S_get_text(value, &text, attr.name))
    return -1;
  if (static_cast<size_t>(text.length) != strlen(text.bytes)) {
    PyErr_Format(PyExc_ValueError, "%s must not contain a null character",
                 attr.name);
    return -1;
  }
  ledra_node *node = S_ready_to_change(self);
  if (!node)
    return -1;
  if (attr.set(node, text.bytes))
    return 0;
  if (attr.set == ledra_extensions_heading_set_id &&
      ledra_node_get_type(node) == LEDRA_NODE_HEADING) {
    PyErr_SetString(
        PyExc_ValueError,
        "heading_id must hold no white space or control characters");
    return -1;
  }
  return S_refuse_attribute(node, attr.name);
}

static PyObject *S_enum_value(PyObject *enum_type, long value) {
  return PyObject_CallFunction(enum_type, "l", value);
}

enum S_int_attr_id : intptr_t {
  S_HEADING_LEVEL,
  S_LIST_TYPE,
  S_LIST_DELIM,
  S_LIST_START,
  S_LIST_TIGHT,
  S_START_LINE,
  S_START_COLUMN,
  S_END_LINE,
  S_END_COLUMN,
};

static PyObject *S_get_int(PyObject *obj, void *closure) {
  S_NODE_OR_FAIL(obj);
  ledra_node_type type = ledra_node_get_type(node);
  bool is_list = type == LEDRA_NODE_LIST;
  switch (reinterpret_cast<intptr_t>(closure)) {
  case S_HEADING_LEVEL:
    if (type != LEDRA_NODE_HEADING)
      Py_RETURN_NONE;
    return PyLong_FromLong(ledra_node_get_heading_level(node));
  case S_LIST_TYPE:
    if (!is_list)
      Py_RETURN_NONE;
    return S_enum_value(S_ListType, ledra_node_get_list_type(node));
  case S_LIST_DELIM:
    if (!is_list)
      Py_RETURN_NONE;
    return S_enum_value(S_DelimType, ledra_node_get_list_delim(node));
  case S_LIST_START:
    if (!is_list)
      Py_RETURN_NONE;
    return PyLong_FromLong(ledra_node_get_list_start(node));
  case S_LIST_TIGHT:
    if (!is_list)
      Py_RETURN_NONE;
    return PyBool_FromLong(ledra_node_get_list_tight(node));
  case S_START_LINE:
    return PyLong_FromLong(ledra_node_get_start_line(node));
  case S_START_COLUMN:
    return PyLong_FromLong(ledra_node_get_start_column(node));
  case S_END_LINE:
    return PyLong_FromLong(ledra_node_get_end_line(node));
  default:
    return PyLong_FromLong(ledra_node_get_end_column(node));
  }
}

static const char *const S_INT_ATTR_NAMES[] = {
    "heading_level", "list_type", "list_delim", "list_start", "list_tight"};

static int S_set_int(PyObject *obj, PyObject *value, void *closure) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  intptr_t id = reinterpret_cast<intptr_t>(closure);
  const char *name = S_INT_ATTR_NAMES[id];
  if (S_check_not_deleted(value, name) < 0)
    return -1;
  long v;
  if (id == S_LIST_TIGHT) {
    int truth = PyObject_IsTrue(value);
    if (truth < 0)
      return -1;
    v = truth;
  } else {
    if (!PyLong_Check(value)) {
      S_wrong_type(value, "%s must be int", name);
      return -1;
    }
    v = PyLong_AsLong(value);
    if (v == -1 && PyErr_Occurred())
      return -1;
  }
  ledra_node *node = S_ready_to_change(self);
  if (!node)
    return -1;
  ledra_node_type type = ledra_node_get_type(node);
  if (type != (id == S_HEADING_LEVEL ? LEDRA_NODE_HEADING : LEDRA_NODE_LIST))
    return S_refuse_attribute(node, name);
  int ok = 0;
  switch (id) {
  case S_HEADING_LEVEL:
    ok = v >= 1 && v <= 6 && ledra_node_set_heading_level(node, int(v));
    if (!ok)
      PyErr_SetString(PyExc_ValueError, "heading_level must be 1 to 6");
    break;
  case S_LIST_TYPE:
    ok = (v == LEDRA_BULLET_LIST || v == LEDRA_ORDERED_LIST) &&
         ledra_node_set_list_type(node, static_cast<ledra_list_type>(v));
    if (!ok)
      PyErr_SetString(PyExc_ValueError,
                      "list_type must be ListType.BULLET or ListType.ORDERED");
    break;
  case S_LIST_DELIM:
    ok = v >= LEDRA_NO_DELIM && v <= LEDRA_PAREN_DELIM &&
         ledra_node_set_list_delim(node, static_cast<ledra_delim_type>(v));
    if (!ok)
      PyErr_SetString(PyExc_ValueError, "list_delim must be a DelimType");
    break;
  case S_LIST_START:
    ok = v >= 0 && v <= INT32_MAX && ledra_node_set_list_start(node, int(v));
    if (!ok)
      PyErr_SetString(PyExc_ValueError, "list_start must be 0 to 2147483647");
    break;
  default:
    ok = ledra_node_set_list_tight(node, int(v));
    break;
  }
  return ok ? 0 : -1;
}

static PyObject *S_get_sourcepos(PyObject *obj, void *) {
  S_NODE_OR_FAIL(obj);
  return Py_BuildValue("((ii)(ii))", ledra_node_get_start_line(node),
                       ledra_node_get_start_column(node),
                       ledra_node_get_end_line(node),
                       ledra_node_get_end_column(node));
}

static PyObject *S_get_fenced(PyObject *obj, void *) {
  S_NODE_OR_FAIL(obj);
  if (ledra_node_get_type(node) != LEDRA_NODE_CODE_BLOCK)
    Py_RETURN_NONE;
  return PyBool_FromLong(
      ledra_node_get_fenced(node, nullptr, nullptr, nullptr));
}

// What the front matter and math extensions keep in their nodes.
enum S_pack_attr_id : intptr_t {
  S_FRONT_MATTER,
  S_FRONT_MATTER_FORMAT,
  S_MATH_TEX,
  S_MATH_DISPLAY,
};

static PyObject *S_get_pack_attr(PyObject *obj, void *closure) {
  S_NODE_OR_FAIL(obj);
  switch (reinterpret_cast<intptr_t>(closure)) {
  case S_FRONT_MATTER:
    return S_str(ledra_extensions_front_matter_get_text(node));
  case S_FRONT_MATTER_FORMAT:
    switch (ledra_extensions_front_matter_get_format(node)) {
    case LEDRA_EXTENSIONS_FRONT_MATTER_YAML:
      return PyUnicode_FromString("yaml");
    case LEDRA_EXTENSIONS_FRONT_MATTER_TOML:
      return PyUnicode_FromString("toml");
    default:
      Py_RETURN_NONE;
    }
  case S_MATH_TEX:
    return S_str(ledra_extensions_math_get_tex(node));
  default:
    if (!ledra_extensions_math_get_tex(node))
      Py_RETURN_NONE;
    return PyBool_FromLong(ledra_extensions_math_is_display(node));
  }
}

// ---------------------------------------------------------------------------
// Node: editing
// ---------------------------------------------------------------------------

enum S_edit { S_APPEND, S_PREPEND, S_BEFORE, S_AFTER, S_REPLACE };

// The library's edit for each S_edit, in its order.
typedef int (*S_edit_func)(ledra_node *anchor, ledra_node *moved);
static constexpr S_edit_func S_EDIT_FUNCS[] = {
    ledra_node_append_child, ledra_node_prepend_child, ledra_node_insert_before,
    ledra_node_insert_after, ledra_node_replace};
static_assert(sizeof(S_EDIT_FUNCS) / sizeof(S_EDIT_FUNCS[0]) == S_REPLACE + 1);

static bool S_is_inside(ledra_node *node, ledra_node *top) {
  for (; node; node = ledra_node_parent(node))
    if (node == top)
      return true;
  return false;
}

// Says why the library refused an edit; anchor is the node the edit was
// called on, moved the node it would have placed.
static void S_refuse_edit(S_edit edit, ledra_node *anchor, ledra_node *moved) {
  bool inside = edit == S_APPEND || edit == S_PREPEND;
  ledra_node *container = inside ? anchor : ledra_node_parent(anchor);
  if (anchor == moved)
    PyErr_SetString(S_TreeEditError, "a node cannot be placed beside itself "
                                     "or inside itself");
  else if (!container)
    PyErr_Format(S_TreeEditError,
                 "the %s node has no parent, so nothing can "
                 "be placed beside it",
                 ledra_node_get_type_string(anchor));
  else if (S_is_inside(container, moved))
    PyErr_SetString(S_TreeEditError,
                    "a node cannot be placed inside its own subtree");
  else
    PyErr_Format(S_TreeEditError, "a %s node cannot contain a %s node",
                 ledra_node_get_type_string(container),
                 ledra_node_get_type_string(moved));
}

static PyObject *S_edit_with(PyObject *obj, PyObject *arg, S_edit edit) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  if (!S_is_node(arg, "the node to place"))
    return nullptr;
  auto *other = reinterpret_cast<NodeObject *>(arg);
  if (!S_ready2(self, other) || !S_ready_to_change(self) ||
      !S_ready_to_change(other))
    return nullptr;
  ledra_node *anchor = self->node;
  ledra_node *moved = other->node;
  Tree *src = other->tree;
  // The record for the replaced node is made first, so that nothing after
  // the edit can fail.
  Tree *alone = nullptr;
  if (edit == S_REPLACE && !(alone = S_tree_new(anchor, self->tree->origin)))
    return nullptr;
  // Inline texts may borrow bytes from their block; a node leaving its
  // block takes its own copies.  Harmless when the edit is then refused.
  ledra_node_own(moved);
  if (alone)
    ledra_node_own(anchor);
  int ok = S_EDIT_FUNCS[edit](anchor, moved);
  if (!ok) {
    PyMem_Free(alone);
    S_refuse_edit(edit, anchor, moved);
    return nullptr;
  }
  // A root that went into another tree is no longer its old record's to
  // free.
  if (src->root == moved)
    src->root = nullptr;
  S_adopt(moved, self->tree);
  if (alone)
    S_adopt(anchor, alone);
  Py_RETURN_NONE;
}

static PyObject *S_append(PyObject *self, PyObject *arg) {
  return S_edit_with(self, arg, S_APPEND);
}
static PyObject *S_prepend(PyObject *self, PyObject *arg) {
  return S_edit_with(self, arg, S_PREPEND);
}
static PyObject *S_insert_before(PyObject *self, PyObject *arg) {
  return S_edit_with(self, arg, S_BEFORE);
}
static PyObject *S_insert_after(PyObject *self, PyObject *arg) {
  return S_edit_with(self, arg, S_AFTER);
}
static PyObject *S_replace(PyObject *self, PyObject *arg) {
  return S_edit_with(self, arg, S_REPLACE);
}

static PyObject *S_unlink(PyObject *obj, PyObject *) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  ledra_node *node = S_ready_to_change(self);
  if (!node)
    return nullptr;
  if (!ledra_node_parent(node))
    Py_RETURN_NONE;
  Tree *alone = S_tree_new(node, self->tree->origin);
  if (!alone)
    return nullptr;
  ledra_node_own(node);
  ledra_node_unlink(node);
  S_adopt(node, alone);
  Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------
// Node: rendering
// ---------------------------------------------------------------------------

// Every renderer takes the extension list; only HTML uses it (tag filters).
typedef char *(*S_render_func)(ledra_node *root, int options, int width,
                               ledra_llist *extensions);

static char *S_render_html(ledra_node *root, int options, int,
                           ledra_llist *extensions) {
  return ledra_render_html_with_mem(root, options, extensions, &S_mem);
}

static char *S_render_xml(ledra_node *root, int options, int, ledra_llist *) {
  return ledra_render_xml_with_mem(root, options, &S_mem);
}

// The node, once no render holds its tree and nothing else waits for it.
// Whatever waited for the last render goes first: otherwise renders from a
// few threads could follow each other so closely that an edit from another
// thread never got its turn.
static ledra_node *S_ready_to_render(NodeObject *self) {
  for (;;) {
    ledra_node *node = S_ready(self);
    if (!node || self->tree->waiters == 0 || self->tree->busy)
      return node;
    Py_BEGIN_ALLOW_THREADS;
    sched_yield();
    Py_END_ALLOW_THREADS;
  }
}

// Marks the tree busy with a render on this thread, which takes its lock,
// so that other threads wait (S_tree_wait).  A render started by a renderer
// method of a render of the same tree finds it marked already (*nested) and
// leaves the mark to that render.
static bool S_tree_claim(Tree *tree, bool *nested) {
  *nested = tree->busy != 0;
  if (*nested)
    return true;
  if (!tree->lock && !(tree->lock = PyThread_allocate_lock())) {
    PyErr_NoMemory();
    return false;
  }
  tree->busy = 1;
  tree->owner = PyThread_get_thread_ident();
  S_tree_incref(tree);
  // Only a waiter that is about to let go can hold the lock now.
  if (!PyThread_acquire_lock(tree->lock, NOWAIT_LOCK)) {
    Py_BEGIN_ALLOW_THREADS;
    PyThread_acquire_lock(tree->lock, WAIT_LOCK);
    Py_END_ALLOW_THREADS;
  }
  return true;
}

static void S_tree_release(Tree *tree, bool nested) {
  if (nested)
    return;
  tree->busy = 0;
  tree->owner = 0;
  PyThread_release_lock(tree->lock);
  S_tree_decref(tree);
}

// The options a render of the tree applies: those it was parsed with, but
// those the call names.
static int S_render_options(const Tree *tree, const S_call_options &opts) {
  return (tree->origin.options & ~opts.given) | opts.bits;
}

// The extensions whose HTML filters apply: those named by the call, else
// those the tree was parsed with.
static const S_extension_set &S_render_extensions(const Tree *tree,
                                                  const S_call_options &opts) {
  return opts.has_extensions ? opts.extensions : tree->origin.extensions;
}

// Renders the subtree without the GIL, the tree marked busy meanwhile.
static PyObject *S_render_node(NodeObject *self, S_render_func render,
                               const char *format, const S_call_options &opts) {
  if (!S_ready_to_render(self))
    return nullptr;
  Tree *tree = self->tree;
  ledra_llist cells[S_MAX_EXTENSIONS];
  ledra_llist *extensions =
      S_extension_list(S_render_extensions(tree, opts), cells);
  int options = S_render_options(tree, opts), width = opts.width;
  bool nested;
  if (!S_tree_claim(tree, &nested))
    return nullptr;
  ledra_node *node = self->node;
  char *out;
  Py_BEGIN_ALLOW_THREADS;
  out = render(node, options, width, extensions);
  Py_END_ALLOW_THREADS;
  S_tree_release(tree, nested);
  return S_take_output(out, &S_mem, format);
}

// ---------------------------------------------------------------------------
// HTML written with Python: renderer methods and highlight=
// ---------------------------------------------------------------------------

// The node types by the names that renderer methods take: the built-in
// types as NodeType names them, lowercased, and the types that extensions
// add as their extension names them.  Filled at import.
static PyObject *S_type_codes; // dict: name -> type code

// A renderer method and the node type it writes.
struct S_override {
  ledra_node_type type;
  char name[64];    // the method's name, for messages
  PyObject *method; // the bound method (owned)
};

// Far more than there are node types.
static constexpr int S_MAX_OVERRIDES = 64;

// An HTML render with Python code in it.  It walks the tree like the
// library's renderer, with the library's code for every event but those of
// the nodes whose type has a renderer method, and of code blocks when a
// highlight function is given.  The walk runs without the GIL and takes it
// for each call into Python.  The render in progress on a thread is found
// by the renderer's helpers (render_children(), ...) through S_current;
// renders started from a renderer method stack up through outer.
struct S_html_walk {
  PyObject *renderer = nullptr;  // borrowed from the call, or null
  PyObject *highlight = nullptr; // borrowed from the call, or null
  S_override overrides[S_MAX_OVERRIDES];
  int n_overrides = 0;
  Tree *tree = nullptr;
  int options = 0;
  ledra_strbuf *out = nullptr; // where the walk writes now
  ledra_html_renderer html = {};
  ledra_llist filter_cells[S_MAX_EXTENSIONS];
  S_html_walk *outer = nullptr;

  ~S_html_walk() {
    for (int i = 0; i < n_overrides; ++i)
      Py_DECREF(overrides[i].method);
  }
};

static thread_local S_html_walk *S_current = nullptr;

// Whether a call asks for an HTML render with Python code in it.
static bool S_needs_walk(const S_call_options &opts) {
  if (opts.highlight)
    return true;
  if (!opts.renderer)
    return false;
  PyObject *names = PyObject_GetAttrString(opts.renderer, "_overrides");
  Py_ssize_t n = names ? PyObject_Size(names) : 0;
  Py_XDECREF(names);
  PyErr_Clear();
  return n > 0;
}

// Sets the walk up for a render of tree with the call's options.
static bool S_walk_setup(S_html_walk *w, Tree *tree,
                         const S_call_options &opts) {
  w->renderer = opts.renderer;
  w->highlight = opts.highlight;
  w->tree = tree;
  w->options = S_render_options(tree, opts);
  // The extensions that have HTML filters, in the renderer's list.
  const S_extension_set &set = S_render_extensions(tree, opts);
  ledra_llist *last = nullptr;
  for (int i = 0; i < set.n; ++i) {
    if (!set.list[i]->html_filter_func)
      continue;
    ledra_llist *cell = &w->filter_cells[i];
    cell->payload = set.list[i];
    cell->next = nullptr;
    if (last)
      last->next = cell;
    else
      w->html.filter_extensions = cell;
    last = cell;
  }
  if (!w->renderer)
    return true;
  PyObject *names = PyObject_GetAttrString(w->renderer, "_overrides");
  PyObject *iter = names ? PyObject_GetIter(names) : nullptr;
  Py_XDECREF(names);
  if (!iter)
    return false;
  PyObject *name;
  bool ok = true;
  while (ok && (name = PyIter_Next(iter))) {
    PyObject *code = PyDict_GetItemWithError(S_type_codes, name);
    if (!code) {
      if (!PyErr_Occurred())
        PyErr_Format(PyExc_TypeError, "%U names no node type", name);
      ok = false;
    } else if (w->n_overrides == S_MAX_OVERRIDES) {
      PyErr_SetString(PyExc_ValueError, "too many renderer methods");
      ok = false;
    } else {
      S_override &o = w->overrides[w->n_overrides];
      o.type = static_cast<ledra_node_type>(PyLong_AsLong(code));
      PyObject *utf8 = S_utf8_of(name);
      snprintf(o.name, sizeof o.name, "%s",
               utf8 ? PyBytes_AsString(utf8) : "?");
      Py_XDECREF(utf8);
      o.method = PyObject_GetAttr(w->renderer, name);
      ok = o.method != nullptr;
      if (ok)
        ++w->n_overrides;
    }
    Py_DECREF(name);
  }
  Py_DECREF(iter);
  return ok && !PyErr_Occurred();
}

// The override for the node's type, or null.
static const S_override *S_override_of(const S_html_walk *w, ledra_node *node) {
  ledra_node_type type = ledra_node_get_type(node);
  for (int i = 0; i < w->n_overrides; ++i) {
    if (w->overrides[i].type == type)
      return &w->overrides[i];
  }
  return nullptr;
}

// Appends the str that a Python call returned (a new reference, or null
// after an exception) to the walk's output; with the GIL.
static bool S_walk_put(S_html_walk *w, PyObject *result, const char *what) {
  if (!result)
    return false;
  if (!PyUnicode_Check(result)) {
    S_wrong_type(result, "%s() must return str", what);
    Py_DECREF(result);
    return false;
  }
  PyObject *utf8 = S_utf8_of(result);
  Py_DECREF(result);
  char *bytes;
  Py_ssize_t n;
  if (!utf8 || PyBytes_AsStringAndSize(utf8, &bytes, &n) < 0) {
    Py_XDECREF(utf8);
    return false;
  }
  bool fits = n <= LEDRA_STRBUF_MAX_SIZE - w->out->length;
  if (fits)
    ledra_strbuf_put(w->out, reinterpret_cast<unsigned char *>(bytes),
                     static_cast<int32_t>(n));
  else
    PyErr_SetString(PyExc_MemoryError, "the HTML would pass 1 GB");
  Py_DECREF(utf8);
  return fits;
}

// Writes a node through its renderer method; called without the GIL.
static bool S_walk_method(S_html_walk *w, const S_override &o,
                          ledra_node *node) {
  PyGILState_STATE gil = PyGILState_Ensure();
  PyObject *obj = S_wrap(node, w->tree);
  PyObject *result =
      obj ? PyObject_CallFunctionObjArgs(o.method, obj, nullptr) : nullptr;
  Py_XDECREF(obj);
  bool ok = S_walk_put(w, result, o.name);
  PyGILState_Release(gil);
  return ok;
}

// Writes a code block with the HTML that the highlight function gives for
// its code, inside the block's own <pre><code ...> and </code></pre>; or as
// the library does when the function gives None.  Called without the GIL.
static bool S_walk_highlight(S_html_walk *w, ledra_node *node) {
  PyGILState_STATE gil = PyGILState_Ensure();
  PyObject *code = S_str(ledra_node_get_literal(node));
  PyObject *info = S_str(ledra_node_get_fence_info(node));
  PyObject *result =
      code && info
          ? PyObject_CallFunctionObjArgs(w->highlight, code, info, nullptr)
          : nullptr;
  Py_XDECREF(code);
  Py_XDECREF(info);
  bool ok = result != nullptr;
  if (ok && result != Py_None && !PyUnicode_Check(result)) {
    S_wrong_type(result, "highlight() must return str or None");
    ok = false;
  }
  int32_t start = w->out->length;
  ledra::html_render_event(&w->html, node, LEDRA_EVENT_ENTER, w->options);
  if (ok && result != Py_None) {
    // The block's tags hold no ">" but at their ends: the code and the
    // attribute values are escaped.
    char *bytes = reinterpret_cast<char *>(w->out->bytes);
    const char *open = strstr(bytes + start, "<code");
    const char *end = open ? strchr(open, '>') : nullptr;
    if (end) {
      ledra_strbuf_truncate(w->out, static_cast<int32_t>(end + 1 - bytes));
      ok = S_walk_put(w, result, "highlight");
      result = nullptr;
      if (ok)
        ledra_strbuf_puts(w->out, "</code></pre>\n");
    }
  }
  Py_XDECREF(result);
  PyGILState_Release(gil);
  return ok;
}

// Writes root and its subtree; root itself as the library does when
// as_default, though a renderer method writes its type.  Called without the
// GIL; false with a Python exception.
static bool S_walk(S_html_walk *w, ledra_node *root, bool as_default) {
  ledra_node *node = root;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (node) {
    ledra_node *here = node;
    const ledra_event_type here_ev = ev;
    // The alt text of an image is written by the library.
    if (here_ev == LEDRA_EVENT_ENTER && !w->html.plain &&
        !(as_default && here == root)) {
      const S_override *o = S_override_of(w, here);
      bool highlight = !o && w->highlight &&
                       ledra_node_get_type(here) == LEDRA_NODE_CODE_BLOCK;
      if (o || highlight) {
        // The node's subtree is the method's to write.
        if (!ledra_node_is_leaf(here))
          ev = LEDRA_EVENT_EXIT;
        ledra::walk_next(root, node, ev);
        if (!(o ? S_walk_method(w, *o, here) : S_walk_highlight(w, here)))
          return false;
        continue;
      }
    }
    ledra::walk_next(root, node, ev);
    ledra::html_render_event(&w->html, here, here_ev, w->options);
  }
  return true;
}

// Renders the node's subtree with the call's renderer methods and
// highlight function.
static PyObject *S_render_walk(NodeObject *self, const S_call_options &opts) {
  if (!S_ready_to_render(self))
    return nullptr;
  S_html_walk w;
  if (!S_walk_setup(&w, self->tree, opts))
    return nullptr;
  bool nested;
  if (!S_tree_claim(w.tree, &nested))
    return nullptr;
  ledra_strbuf out = {ledra_get_default_mem_allocator(), ledra_strbuf__initbuf,
                      0, 0};
  w.out = w.html.html = &out;
  w.outer = S_current;
  S_current = &w;
  ledra_node *root = self->node;
  bool ok;
  char *html;
  {
    // Past the size limit the library's writes fail softly, as in its own
    // renderings.
    ledra::output_guard guard(&out);
    Py_BEGIN_ALLOW_THREADS;
    ok = S_walk(&w, root, false);
    if (ok && w.html.footnote_ix)
      ledra_strbuf_puts(&out, "</ol>\n</section>\n");
    Py_END_ALLOW_THREADS;
    html = guard.take();
  }
  S_current = w.outer;
  S_tree_release(w.tree, nested);
  if (!ok) {
    ledra_get_default_mem_allocator()->free(html);
    return nullptr;
  }
  return S_take_output(html, ledra_get_default_mem_allocator(), "HTML");
}

// The render of renderer in progress on this thread, or null with an
// exception naming the helper.
static S_html_walk *S_walk_of(PyObject *renderer, const char *helper) {
  for (S_html_walk *w = S_current; w; w = w->outer) {
    if (w->renderer == renderer)
      return w;
  }
  PyErr_Format(PyExc_RuntimeError,
               "%s() is for renderer methods, while their renderer renders",
               helper);
  return nullptr;
}

// The node of a helper's call: one of the tree being rendered.
static NodeObject *S_walk_node(S_html_walk *w, PyObject *obj) {
  if (!S_is_node(obj, "node"))
    return nullptr;
  auto *node = reinterpret_cast<NodeObject *>(obj);
  if (!S_ready(node))
    return nullptr;
  if (node->tree != w->tree) {
    PyErr_SetString(PyExc_ValueError,
                    "the node is not in the tree being rendered");
    return nullptr;
  }
  return node;
}

// render_children(renderer, node) and render_default(renderer, node): the
// HTML of the node's children, or of the node as the library writes it
// (its descendants through the renderer's methods).  The output goes to a
// buffer of its own, which starts with the last byte written so far, so
// that the library's line breaks come out as they would in place.
static PyObject *S_walk_part(PyObject *args, bool children) {
  const char *helper = children ? "render_children" : "render_default";
  PyObject *renderer, *obj;
  if (!PyArg_UnpackTuple(args, helper, 2, 2, &renderer, &obj))
    return nullptr;
  S_html_walk *w = S_walk_of(renderer, helper);
  NodeObject *node = w ? S_walk_node(w, obj) : nullptr;
  if (!node)
    return nullptr;
  ledra_strbuf part = {ledra_get_default_mem_allocator(), ledra_strbuf__initbuf,
                       0, 0};
  ledra_strbuf *outer = w->out;
  int32_t seed = outer->length > 0 ? 1 : 0;
  if (seed)
    ledra_strbuf_putc(&part, outer->bytes[outer->length - 1]);
  w->out = w->html.html = &part;
  bool ok = true;
  ledra_node *root = node->node;
  {
    ledra::output_guard guard(&part);
    Py_BEGIN_ALLOW_THREADS;
    if (!children) {
      ok = S_walk(w, root, true);
    } else {
      for (ledra_node *c = ledra_node_first_child(root); c && ok;
           c = ledra_node_next(c))
        ok = S_walk(w, c, false);
    }
    Py_END_ALLOW_THREADS;
    if (ok && guard.failed()) {
      S_too_large("HTML");
      ok = false;
    }
  }
  w->out = w->html.html = outer;
  PyObject *result =
      ok ? PyUnicode_DecodeUTF8(reinterpret_cast<char *>(part.bytes) + seed,
                                part.length - seed, "replace")
         : nullptr;
  ledra_strbuf_free(&part);
  return result;
}

static PyObject *S_render_children(PyObject *, PyObject *args) {
  return S_walk_part(args, true);
}

static PyObject *S_render_default(PyObject *, PyObject *args) {
  return S_walk_part(args, false);
}

// href(renderer, node): the node's URL as the library writes it in an
// attribute in this render: escaped, and empty in a safe render when it
// could run code.
static PyObject *S_render_href(PyObject *, PyObject *args) {
  PyObject *renderer, *obj;
  if (!PyArg_UnpackTuple(args, "href", 2, 2, &renderer, &obj))
    return nullptr;
  S_html_walk *w = S_walk_of(renderer, "href");
  NodeObject *node = w ? S_walk_node(w, obj) : nullptr;
  if (!node)
    return nullptr;
  const char *url = ledra_node_get_url(node->node);
  if (!url) {
    PyErr_Format(PyExc_TypeError, "a %s node has no url",
                 ledra_node_get_type_string(node->node));
    return nullptr;
  }
  const auto *bytes = reinterpret_cast<const unsigned char *>(url);
  if ((w->options & LEDRA_OPT_SAFE) && *url &&
      ledra::_scan_dangerous_url(bytes))
    return PyUnicode_FromString("");
  ledra_strbuf escaped = {ledra_get_default_mem_allocator(),
                          ledra_strbuf__initbuf, 0, 0};
  houdini_escape_href(&escaped, bytes, static_cast<int32_t>(strlen(url)));
  PyObject *result = S_str(reinterpret_cast<char *>(escaped.bytes));
  ledra_strbuf_free(&escaped);
  return result;
}

// Refuses positional arguments to a function that takes keywords only.
static bool S_keywords_only(const S_entry &entry, PyObject *args) {
  if (PyTuple_Size(args) == 0)
    return true;
  PyErr_Format(PyExc_TypeError, "%s takes only keyword arguments", entry.name);
  return false;
}

static PyObject *S_render_method(PyObject *obj, PyObject *args,
                                 PyObject *kwargs, const S_entry &entry,
                                 S_render_func render, const char *format) {
  S_call_options opts;
  if (!S_keywords_only(entry, args) || !S_parse_keywords(entry, kwargs, &opts))
    return nullptr;
  return S_render_node(reinterpret_cast<NodeObject *>(obj), render, format,
                       opts);
}

static PyObject *S_to_html(PyObject *self, PyObject *args, PyObject *kwargs) {
  static constexpr S_entry entry = {"to_html()", S_HTML, false};
  S_call_options opts;
  if (!S_keywords_only(entry, args) || !S_parse_keywords(entry, kwargs, &opts))
    return nullptr;
  auto *node = reinterpret_cast<NodeObject *>(self);
  if (S_needs_walk(opts))
    return S_render_walk(node, opts);
  return S_render_node(node, S_render_html, "HTML", opts);
}

static PyObject *S_to_xml(PyObject *self, PyObject *args, PyObject *kwargs) {
  static constexpr S_entry entry = {"to_xml()", S_XML, false};
  return S_render_method(self, args, kwargs, entry, S_render_xml, "XML");
}

// The text formats, which also take a line width (0: no wrapping).
#define S_TEXT_RENDER_METHOD(format, stage, title)                             \
  static char *S_render_##format(ledra_node *root, int options, int width,     \
                                 ledra_llist *) {                              \
    return ledra_render_##format##_with_mem(root, options, width, &S_mem);     \
  }                                                                            \
  static PyObject *S_to_##format(PyObject *self, PyObject *args,               \
                                 PyObject *kwargs) {                           \
    static constexpr S_entry entry = {"to_" #format "()", stage, false};       \
    return S_render_method(self, args, kwargs, entry, S_render_##format,       \
                           title);                                             \
  }

S_TEXT_RENDER_METHOD(commonmark, S_COMMONMARK, "CommonMark")
S_TEXT_RENDER_METHOD(latex, S_TEXT, "LaTeX")
S_TEXT_RENDER_METHOD(man, S_TEXT, "man")
S_TEXT_RENDER_METHOD(plaintext, S_TEXT, "plain text")

// ---------------------------------------------------------------------------
// Node: iteration
// ---------------------------------------------------------------------------

// Makes *slot the Python object of node (null when node is null); false
// when that fails.
static bool S_hold(NodeObject **slot, ledra_node *node, Tree *tree) {
  *slot = node ? reinterpret_cast<NodeObject *>(S_wrap(node, tree)) : nullptr;
  return !node || *slot;
}

// Iterates over a node's children.  The next child is fetched before the
// current one is handed out, so the loop body may unlink or move it.
struct ChildrenObject {
  PyObject_HEAD NodeObject *pending; // null when done
};

static PyObject *S_Node_iter(PyObject *obj) {
  S_NODE_OR_FAIL(obj);
  auto *it = PyObject_New(ChildrenObject, S_Children_type);
  if (!it)
    return nullptr;
  if (!S_hold(&it->pending, ledra_node_first_child(node), self->tree)) {
    Py_DECREF(it);
    return nullptr;
  }
  return reinterpret_cast<PyObject *>(it);
}

static PyObject *S_Children_next(PyObject *obj) {
  auto *it = reinterpret_cast<ChildrenObject *>(obj);
  NodeObject *current = it->pending;
  if (!current)
    return nullptr;
  ledra_node *node = S_ready(current);
  if (!node)
    return nullptr;
  if (!S_hold(&it->pending, ledra_node_next(node), current->tree)) {
    Py_DECREF(current);
    return nullptr;
  }
  return reinterpret_cast<PyObject *>(current);
}

static void S_Children_dealloc(PyObject *obj) {
  auto *it = reinterpret_cast<ChildrenObject *>(obj);
  PyTypeObject *type = Py_TYPE(obj);
  Py_XDECREF(it->pending);
  PyObject_Free(obj);
  Py_DECREF(type);
}

// Walks a subtree with the library's iterator, started afresh at each step
// from the step the walker holds, so it always follows the tree as it is.
// As with the C iterator, the step after the current one is settled before
// the current one is handed out.
struct WalkerObject {
  PyObject_HEAD NodeObject *root;
  NodeObject *pending; // node of the next step; null when done
  ledra_event_type pending_event;
  ledra_iter *iter;
};

static PyObject *S_walk(PyObject *obj, PyObject *) {
  S_NODE_OR_FAIL(obj);
  auto *w = PyObject_New(WalkerObject, S_Walker_type);
  if (!w)
    return nullptr;
  Py_INCREF(obj);
  w->root = self;
  Py_INCREF(obj);
  w->pending = self;
  w->pending_event = LEDRA_EVENT_ENTER;
  w->iter = ledra_iter_new(node);
  return reinterpret_cast<PyObject *>(w);
}

static PyObject *S_Walker_next(PyObject *obj) {
  auto *w = reinterpret_cast<WalkerObject *>(obj);
  NodeObject *current = w->pending;
  if (!current)
    return nullptr;
  if (!S_ready2(current, w->root))
    return nullptr;
  ledra_event_type event = w->pending_event;
  ledra_iter_reset(w->iter, current->node, event);
  ledra_event_type next_event = ledra_iter_next(w->iter);
  ledra_node *next = ledra_iter_get_node(w->iter);
  if (next_event == LEDRA_EVENT_DONE)
    next = nullptr;
  if (!S_hold(&w->pending, next, current->tree)) {
    Py_DECREF(current);
    return nullptr;
  }
  w->pending_event = next_event;
  PyObject *result =
      Py_BuildValue("(NN)", PyBool_FromLong(event == LEDRA_EVENT_ENTER),
                    reinterpret_cast<PyObject *>(current));
  return result;
}

static void S_Walker_dealloc(PyObject *obj) {
  auto *w = reinterpret_cast<WalkerObject *>(obj);
  PyTypeObject *type = Py_TYPE(obj);
  ledra_iter_free(w->iter);
  Py_XDECREF(w->pending);
  Py_DECREF(w->root);
  PyObject_Free(obj);
  Py_DECREF(type);
}

// ---------------------------------------------------------------------------
// Node: the rest of the type
// ---------------------------------------------------------------------------

static PyObject *S_Node_repr(PyObject *obj) {
  auto *self = reinterpret_cast<NodeObject *>(obj);
  if (!self->node)
    return PyUnicode_FromString("<ledra.Node (freed)>");
  ledra_node *node = S_ready(self);
  if (!node)
    return nullptr;
  const char *literal = ledra_node_get_literal(node);
  if (literal) {
    PyObject *text = S_str(literal);
    if (!text)
      return nullptr;
    PyObject *r = PyUnicode_FromFormat("<ledra.Node %s %.40R>",
                                       ledra_node_get_type_string(node), text);
    Py_DECREF(text);
    return r;
  }
  return PyUnicode_FromFormat("<ledra.Node %s>",
                              ledra_node_get_type_string(node));
}

#define S_METH_KEYWORDS(name, func, doc)                                       \
  {                                                                            \
    name,                                                                      \
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(func)), \
        METH_VARARGS | METH_KEYWORDS, doc                                      \
  }

// The signatures in the docstrings are what inspect.signature() reports;
// the stubs (_ledra.pyi) say the same.  The option keywords that parsing
// takes, and that a tree remembers for its renders:
#define S_PARSE_KEYWORDS                                                       \
  "smart=False, footnotes=False, safe=False, sourcepos=False, "                \
  "hardbreaks=False, nobreaks=False, validate_utf8=False, pre_lang=False, "    \
  "liberal_html_tag=False, extensions=(), heading_id_prefix='', "              \
  "heading_self_links=False"
// The text formats' keywords; None keeps what the tree was parsed with.
#define S_TEXT_KEYWORDS "width=0, hardbreaks=None, nobreaks=None"
// The keywords of HTML written with Python code.
#define S_WRITER_KEYWORDS "renderer=None, highlight=None"
#define S_WRITER_DOC                                                           \
  "renderer= is a ledra.HtmlRenderer whose methods write the node types "      \
  "they are named after; highlight(code, info) returns the HTML of a code "    \
  "block's code, or None to keep the default."

static PyMethodDef S_Node_methods[] = {
    {"append", S_append, METH_O,
     "append($self, child, /)\n--\n\nMake child the last child of this node. "
     "child is "
     "first taken from wherever it is."},
    {"prepend", S_prepend, METH_O,
     "prepend($self, child, /)\n--\n\nMake child the first child of this "
     "node."},
    {"insert_before", S_insert_before, METH_O,
     "insert_before($self, sibling, /)\n--\n\nPut sibling just before this "
     "node."},
    {"insert_after", S_insert_after, METH_O,
     "insert_after($self, sibling, /)\n--\n\nPut sibling just after this "
     "node."},
    {"replace", S_replace, METH_O,
     "replace($self, other, /)\n--\n\nPut other in this node's place; this "
     "node is "
     "unlinked and becomes the root of its own tree."},
    {"unlink", S_unlink, METH_NOARGS,
     "unlink($self, /)\n--\n\nTake this node and its subtree out of the tree; "
     "it "
     "becomes the root of a tree of its own."},
    {"walk", S_walk, METH_NOARGS,
     "walk($self, /)\n--\n\nIterate over the subtree depth first, yielding "
     "(entering, node): containers twice (True on the way in, False on the "
     "way out), leaves once with True. The tree may be edited meanwhile."},
    S_METH_KEYWORDS(
        "to_html", S_to_html,
        "to_html($self, /, *, safe=None, sourcepos=None, hardbreaks=None, "
        "nobreaks=None, pre_lang=None, extensions=None, " S_WRITER_KEYWORDS
        ")\n--\n\n"
        "Render this node and its subtree as HTML. An option left None is "
        "as the tree was parsed. The tag filters of the extensions the tree "
        "was parsed with apply (the \"tagfilter\" extension escapes the "
        "\"<\" of a few raw HTML tags); extensions= names the list to use "
        "instead, () for none. " S_WRITER_DOC),
    S_METH_KEYWORDS("to_xml", S_to_xml,
                    "to_xml($self, /, *, sourcepos=None)\n--\n\nRender this "
                    "node and its subtree as XML."),
    S_METH_KEYWORDS(
        "to_commonmark", S_to_commonmark,
        "to_commonmark($self, /, *, " S_TEXT_KEYWORDS
        ", smart=None, liberal_html_tag=None)\n--\n\nRender this node and "
        "its subtree as CommonMark, wrapped at width (0: no wrapping). "
        "smart=True and liberal_html_tag=True escape what a reader with "
        "those options would read otherwise."),
    S_METH_KEYWORDS("to_latex", S_to_latex,
                    "to_latex($self, /, *, " S_TEXT_KEYWORDS
                    ")\n--\n\nRender this node and its subtree as a LaTeX "
                    "fragment."),
    S_METH_KEYWORDS("to_man", S_to_man,
                    "to_man($self, /, *, " S_TEXT_KEYWORDS
                    ")\n--\n\nRender this node and its subtree as the "
                    "body of a man page (roff)."),
    S_METH_KEYWORDS("to_plaintext", S_to_plaintext,
                    "to_plaintext($self, /, *, " S_TEXT_KEYWORDS
                    ")\n--\n\nRender this node and its subtree as plain "
                    "text."),
    {nullptr, nullptr, 0, nullptr}};

#define S_LINK(name, i, doc)                                                   \
  { name, S_get_link, nullptr, doc, reinterpret_cast<void *>(intptr_t(i)) }
#define S_STRING(name, i, doc)                                                 \
  {                                                                            \
    name, S_get_string, S_set_string, doc,                                     \
        reinterpret_cast<void *>(intptr_t(i))                                  \
  }
#define S_INT(name, id, setter, doc)                                           \
  { name, S_get_int, setter, doc, reinterpret_cast<void *>(intptr_t(id)) }

static PyGetSetDef S_Node_getset[] = {
    {"type", S_get_type, nullptr,
     "The node's NodeType (an int for types that extensions add).", nullptr},
    {"type_name", S_get_type_name, nullptr,
     "The type's name: 'paragraph', 'text', ...", nullptr},
    S_LINK("parent", 0, "The parent node, or None."),
    S_LINK("first_child", 1, "The first child, or None."),
    S_LINK("last_child", 2, "The last child, or None."),
    S_LINK("next", 3, "The next sibling, or None."),
    S_LINK("previous", 4, "The previous sibling, or None."),
    S_STRING("literal", 0,
             "Text of a code block, HTML block, text, code, inline HTML or "
             "footnote reference node; None for other types."),
    S_STRING("url", 1, "Destination of a link or image; None otherwise."),
    S_STRING("title", 2, "Title of a link or image; None otherwise."),
    S_STRING("fence_info", 3,
             "Info string of a code block; None for other types."),
    S_STRING("on_enter", 4, "Raw text a custom node writes on entering."),
    S_STRING("on_exit", 5, "Raw text a custom node writes on leaving."),
    S_INT("heading_level", S_HEADING_LEVEL, S_set_int,
          "Level 1 to 6 of a heading; None for other types."),
    S_INT("list_type", S_LIST_TYPE, S_set_int,
          "ListType of a list; None for other types."),
    S_INT("list_delim", S_LIST_DELIM, S_set_int,
          "DelimType of a list; None for other types."),
    S_INT("list_start", S_LIST_START, S_set_int,
          "First number of an ordered list; None for other types."),
    S_INT("list_tight", S_LIST_TIGHT, S_set_int,
          "Whether a list is tight; None for other types."),
    S_INT("start_line", S_START_LINE, nullptr,
          "1-based line where the node starts; 0 for made nodes."),
    S_INT("start_column", S_START_COLUMN, nullptr,
          "1-based byte column where the node starts."),
    S_INT("end_line", S_END_LINE, nullptr, "Line where the node ends."),
    S_INT("end_column", S_END_COLUMN, nullptr,
          "Byte column where the node ends."),
    {"sourcepos", S_get_sourcepos, nullptr,
     "((start_line, start_column), (end_line, end_column)).", nullptr},
    {"fenced", S_get_fenced, nullptr,
     "Whether a code block is fenced; None for other types.", nullptr},
    S_STRING("heading_id", 6,
             "A heading's id (the heading_ids extension), without the prefix; "
             "None for other types and headings without one."),
    {"front_matter", S_get_pack_attr, nullptr,
     "The text of front matter (front_matter extension) without its fences; "
     "None for other types.",
     reinterpret_cast<void *>(intptr_t(S_FRONT_MATTER))},
    {"front_matter_format", S_get_pack_attr, nullptr,
     "'yaml' or 'toml' for front matter; None for other types.",
     reinterpret_cast<void *>(intptr_t(S_FRONT_MATTER_FORMAT))},
    {"math_tex", S_get_pack_attr, nullptr,
     "The TeX of a formula (math extension); None for other types.",
     reinterpret_cast<void *>(intptr_t(S_MATH_TEX))},
    {"math_display", S_get_pack_attr, nullptr,
     "Whether a formula is display math; None for other types.",
     reinterpret_cast<void *>(intptr_t(S_MATH_DISPLAY))},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot S_Node_slots[] = {
    {Py_tp_doc, const_cast<char *>(
                    "Node(type)\n--\n\nA node of a document tree. Node(type) "
                    "makes a new node that is the root of its own tree; parse "
                    "results and their descendants are Nodes too. A Node "
                    "keeps the whole tree it belongs to alive.")},
    {Py_tp_new, reinterpret_cast<void *>(S_Node_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(S_Node_dealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(S_Node_repr)},
    {Py_tp_iter, reinterpret_cast<void *>(S_Node_iter)},
    {Py_tp_methods, S_Node_methods},
    {Py_tp_getset, S_Node_getset},
    {0, nullptr}};

static PyType_Spec S_Node_spec = {"ledra.Node", sizeof(NodeObject), 0,
                                  Py_TPFLAGS_DEFAULT, S_Node_slots};

// The iterators are made by Node methods only.
static PyObject *S_refuse_new(PyTypeObject *, PyObject *, PyObject *) {
  PyErr_SetString(PyExc_TypeError,
                  "node iterators are made by iter(node) and node.walk()");
  return nullptr;
}

// The two iterator types differ only in their record and their functions.
#define S_ITERATOR_TYPE(prefix, name, record, doc)                             \
  static PyType_Slot prefix##_slots[] = {                                      \
      {Py_tp_doc, const_cast<char *>(doc)},                                    \
      {Py_tp_new, reinterpret_cast<void *>(S_refuse_new)},                     \
      {Py_tp_dealloc, reinterpret_cast<void *>(prefix##_dealloc)},             \
      {Py_tp_iter, reinterpret_cast<void *>(PyObject_SelfIter)},               \
      {Py_tp_iternext, reinterpret_cast<void *>(prefix##_next)},               \
      {0, nullptr}};                                                           \
  static PyType_Spec prefix##_spec = {name, sizeof(record), 0,                 \
                                      Py_TPFLAGS_DEFAULT, prefix##_slots};

S_ITERATOR_TYPE(S_Children, "ledra._Children", ChildrenObject,
                "Iterator over a node's children.")
S_ITERATOR_TYPE(S_Walker, "ledra._Walker", WalkerObject,
                "Iterator of Node.walk().")

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

// What a parse with these options makes its tree remember.
static S_origin S_origin_of(const S_call_options &opts) {
  S_origin origin;
  origin.extensions = opts.extensions;
  origin.options = opts.bits;
  return origin;
}

static ledra_parser *S_parser_new(const S_call_options &opts) {
  ledra_parser *parser = ledra_parser_new_with_mem(opts.bits, &S_mem);
  for (int i = 0; i < opts.extensions.n; ++i)
    ledra_parser_attach_syntax_extension(parser, opts.extensions.list[i]);
  return parser;
}

struct ParserObject {
  PyObject_HEAD ledra_parser *parser;
  int busy;        // fed or finished by a thread right now
  S_origin origin; // what its documents are parsed with
};

static PyObject *S_Parser_new(PyTypeObject *, PyObject *args,
                              PyObject *kwargs) {
  S_call_options opts;
  if (!S_keywords_only(S_PARSER, args) ||
      !S_parse_keywords(S_PARSER, kwargs, &opts))
    return nullptr;
  auto *self = PyObject_New(ParserObject, S_Parser_type);
  if (!self)
    return nullptr;
  self->parser = S_parser_new(opts);
  self->busy = 0;
  self->origin = S_origin_of(opts);
  return reinterpret_cast<PyObject *>(self);
}

static void S_Parser_dealloc(PyObject *obj) {
  auto *self = reinterpret_cast<ParserObject *>(obj);
  PyTypeObject *type = Py_TYPE(obj);
  ledra_parser_free(self->parser);
  PyObject_Free(obj);
  Py_DECREF(type);
}

static bool S_parser_claim(ParserObject *self) {
  if (!self->busy) {
    self->busy = 1;
    return true;
  }
  PyErr_SetString(PyExc_RuntimeError, "the Parser is in use by another thread");
  return false;
}

static PyObject *S_Parser_feed(PyObject *obj, PyObject *arg) {
  auto *self = reinterpret_cast<ParserObject *>(obj);
  S_text text;
  if (!S_get_text(arg, &text, "text") || !S_parser_claim(self))
    return nullptr;
  ledra_parser *parser = self->parser;
  Py_BEGIN_ALLOW_THREADS;
  ledra_parser_feed(parser, text.bytes, static_cast<size_t>(text.length));
  Py_END_ALLOW_THREADS;
  self->busy = 0;
  Py_RETURN_NONE;
}

static PyObject *S_Parser_finish(PyObject *obj, PyObject *) {
  auto *self = reinterpret_cast<ParserObject *>(obj);
  if (!S_parser_claim(self))
    return nullptr;
  ledra_parser *parser = self->parser;
  ledra_node *doc;
  Py_BEGIN_ALLOW_THREADS;
  doc = ledra_parser_finish(parser);
  Py_END_ALLOW_THREADS;
  self->busy = 0;
  return S_wrap_root(doc, self->origin);
}

static PyMethodDef S_Parser_methods[] = {
    {"feed", S_Parser_feed, METH_O,
     "feed($self, text, /)\n--\n\nFeed a piece of the input (str or bytes). "
     "Pieces may "
     "end anywhere, also inside a line or a UTF-8 sequence when bytes."},
    {"finish", S_Parser_finish, METH_NOARGS,
     "finish($self, /)\n--\n\nEnd the input and return the document Node. The "
     "parser "
     "is then ready for the next document."},
    {nullptr, nullptr, 0, nullptr}};

static PyType_Slot S_Parser_slots[] = {
    {Py_tp_doc,
     const_cast<char *>(
         "Parser(*, " S_PARSE_KEYWORDS ")\n--\n\n"
         "Parses a document given in pieces: feed() them, then finish(). "
         "extensions names syntax extensions from ledra.EXTENSIONS. The "
         "documents remember the options and extensions for their renders.")},
    {Py_tp_new, reinterpret_cast<void *>(S_Parser_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(S_Parser_dealloc)},
    {Py_tp_methods, S_Parser_methods},
    {0, nullptr}};

static PyType_Spec S_Parser_spec = {"ledra.Parser", sizeof(ParserObject), 0,
                                    Py_TPFLAGS_DEFAULT, S_Parser_slots};

// ---------------------------------------------------------------------------
// Module functions
// ---------------------------------------------------------------------------

static bool S_text_and_options(const S_entry &entry, PyObject *args,
                               PyObject *kwargs, S_text *text,
                               S_call_options *opts) {
  Py_ssize_t nargs = PyTuple_Size(args);
  if (nargs != 1) {
    PyErr_Format(PyExc_TypeError, "%s takes 1 positional argument (%zd given)",
                 entry.name, nargs);
    return false;
  }
  return S_get_text(PyTuple_GetItem(args, 0), text, "text") &&
         S_parse_keywords(entry, kwargs, opts);
}

// Parses text; called without the GIL.
static ledra_node *S_parse_text(const S_text &text,
                                const S_call_options &opts) {
  ledra_parser *parser = S_parser_new(opts);
  ledra_parser_feed(parser, text.bytes, static_cast<size_t>(text.length));
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return doc;
}

// Converts text to HTML; called without the GIL.  The result is freed with
// the default allocator.
static char *S_convert(const S_text &text, const S_call_options &opts) {
  // The one-call road frees its tree in one piece.
  if (opts.extensions.n == 0)
    return ledra_markdown_to_html(text.bytes, static_cast<size_t>(text.length),
                                  opts.bits);
  ledra_node *doc = S_parse_text(text, opts);
  ledra_llist cells[S_MAX_EXTENSIONS];
  char *html = ledra_render_html_with_mem(
      doc, opts.bits, S_extension_list(opts.extensions, cells),
      ledra_get_default_mem_allocator());
  ledra_node_free(doc);
  return html;
}

static PyObject *S_markdown_to_html(PyObject *, PyObject *args,
                                    PyObject *kwargs) {
  S_text text;
  S_call_options opts;
  if (!S_text_and_options(S_MARKDOWN_TO_HTML, args, kwargs, &text, &opts))
    return nullptr;
  if (S_needs_walk(opts)) {
    // Renderer methods get the nodes of a tree as they would from parse().
    ledra_node *doc;
    Py_BEGIN_ALLOW_THREADS;
    doc = S_parse_text(text, opts);
    Py_END_ALLOW_THREADS;
    PyObject *root = S_wrap_root(doc, S_origin_of(opts));
    PyObject *html =
        root ? S_render_walk(reinterpret_cast<NodeObject *>(root), opts)
             : nullptr;
    Py_XDECREF(root);
    return html;
  }
  char *html;
  Py_BEGIN_ALLOW_THREADS;
  html = S_convert(text, opts);
  Py_END_ALLOW_THREADS;
  return S_take_output(html, ledra_get_default_mem_allocator(), "HTML");
}

static PyObject *S_parse(PyObject *, PyObject *args, PyObject *kwargs) {
  S_text text;
  S_call_options opts;
  if (!S_text_and_options(S_PARSE, args, kwargs, &text, &opts))
    return nullptr;
  ledra_node *doc;
  Py_BEGIN_ALLOW_THREADS;
  doc = S_parse_text(text, opts);
  Py_END_ALLOW_THREADS;
  return S_wrap_root(doc, S_origin_of(opts));
}

// ---------------------------------------------------------------------------
// Converting files
// ---------------------------------------------------------------------------

// The output formats by name, with the renderer and the stage that reads
// their options.
struct S_format {
  const char *name;
  const char *title; // for messages
  S_render_func render;
  unsigned stage;
};

static constexpr S_format S_FORMATS[] = {
    {"html", "HTML", S_render_html, S_HTML},
    {"xml", "XML", S_render_xml, S_XML},
    {"commonmark", "CommonMark", S_render_commonmark, S_COMMONMARK},
    {"latex", "LaTeX", S_render_latex, S_TEXT},
    {"man", "man", S_render_man, S_TEXT},
    {"plaintext", "plain text", S_render_plaintext, S_TEXT},
};

// A file conversion's failure: an errno value, or a message of its own.
struct S_file_error {
  int err = 0;
  const char *message = nullptr;   // with err, instead of strerror's text
  bool at_target = false;          // the error is the output file's
  size_t bad_utf8_at = 0;          // with err == EILSEQ
  const char *too_large = nullptr; // the format whose output would not fit
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); *bad is the offset of the first invalid byte.
static bool S_valid_utf8(const unsigned char *s, size_t n, size_t *bad) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The second byte's range settles overlong forms, surrogates and the
    // top of the code space.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0xC2 || c > 0xF4) {
      *bad = i;
      return false;
    }
    if (c == 0xE0)
      lo = 0xA0;
    else if (c == 0xED)
      hi = 0x9F;
    else if (c == 0xF0)
      lo = 0x90;
    else if (c == 0xF4)
      hi = 0x8F;
    if (i + len > n || s[i + 1] < lo || s[i + 1] > hi) {
      *bad = i;
      return false;
    }
    for (size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        *bad = i;
        return false;
      }
    }
    i += len;
  }
  return true;
}

// Reads a whole regular file into *data (malloc'd, NUL-terminated).
static bool S_read_file(const char *path, char **data, size_t *length,
                        S_file_error *e) {
  // Not blocking on a FIFO that has no writer: it is refused below.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    e->err = errno;
    struct stat link;
    if (e->err == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
      e->message = "Symbolic link to a missing file";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) < 0) {
    e->err = errno;
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    e->err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (e->err == EINVAL)
      e->message = "Not a regular file";
    close(fd);
    return false;
  }
  // Larger inputs could not make outputs the library's buffers can hold.
  size_t capacity = static_cast<size_t>(st.st_size) + 1;
  char *buf = st.st_size <= LEDRA_STRBUF_MAX_SIZE
                  ? static_cast<char *>(malloc(capacity))
                  : nullptr;
  if (!buf) {
    e->err = st.st_size <= LEDRA_STRBUF_MAX_SIZE ? ENOMEM : EFBIG;
    close(fd);
    return false;
  }
  size_t used = 0;
  for (;;) {
    if (used + 1 == capacity) {
      // The file grew since fstat.
      size_t grown = capacity * 2;
      char *bigger = grown <= size_t{LEDRA_STRBUF_MAX_SIZE}
                         ? static_cast<char *>(realloc(buf, grown))
                         : nullptr;
      if (!bigger) {
        e->err = grown <= size_t{LEDRA_STRBUF_MAX_SIZE} ? ENOMEM : EFBIG;
        break;
      }
      buf = bigger;
      capacity = grown;
    }
    ssize_t got = read(fd, buf + used, capacity - 1 - used);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      e->err = errno;
    if (got <= 0)
      break;
    used += static_cast<size_t>(got);
  }
  close(fd);
  if (e->err) {
    free(buf);
    return false;
  }
  buf[used] = 0;
  *data = buf;
  *length = used;
  return true;
}

// Makes the directories above path, as mkdir -p does.
static bool S_make_parents(char *path, S_file_error *e) {
  for (char *slash = strchr(path + 1, '/'); slash;
       slash = strchr(slash + 1, '/')) {
    *slash = 0;
    int rc = mkdir(path, 0777);
    int err = errno;
    *slash = '/';
    if (rc < 0 && err != EEXIST) {
      e->err = err;
      e->at_target = true;
      return false;
    }
  }
  return true;
}

// Writes the bytes to path through a file of another name in the same
// directory, renamed when complete, so that an interrupted run leaves no
// half-written output.
static bool S_write_file(const char *path, const char *data, size_t length,
                         S_file_error *e) {
  static unsigned long counter = 0;
  size_t n = strlen(path);
  char *temp = static_cast<char *>(malloc(n + 64));
  if (!temp) {
    e->err = ENOMEM;
    e->at_target = true;
    return false;
  }
  snprintf(temp, n + 64, "%s.%ld.%lu.tmp", path, static_cast<long>(getpid()),
           __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED));
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = open(temp, flags, 0666);
  // The directories are made when missing only: most files go where
  // another one went before.
  if (fd < 0 && errno == ENOENT && S_make_parents(temp, e))
    fd = open(temp, flags, 0666);
  bool ok = fd >= 0;
  if (!ok && !e->err)
    e->err = errno;
  size_t done = 0;
  while (ok && done < length) {
    ssize_t put = write(fd, data + done, length - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0) {
      e->err = errno;
      ok = false;
    } else {
      done += static_cast<size_t>(put);
    }
  }
  if (fd >= 0 && close(fd) < 0 && ok) {
    e->err = errno;
    ok = false;
  }
  if (ok && rename(temp, path) < 0) {
    e->err = errno;
    ok = false;
  }
  if (!ok && fd >= 0)
    unlink(temp);
  free(temp);
  e->at_target = !ok;
  return ok;
}

// Converts a file; called without the GIL.  *written is the output's size.
static bool S_convert_file(const char *source, const char *target,
                           const S_format &format, const S_call_options &opts,
                           size_t *written, S_file_error *e) {
  char *data;
  size_t length;
  if (!S_read_file(source, &data, &length, e))
    return false;
  // Text that is not UTF-8 would come out with U+FFFD in place of its bad
  // bytes: that is done when asked for only.
  if (!(opts.bits & LEDRA_OPT_VALIDATE_UTF8) &&
      !S_valid_utf8(reinterpret_cast<unsigned char *>(data), length,
                    &e->bad_utf8_at)) {
    free(data);
    e->err = EILSEQ;
    return false;
  }
  S_text text;
  text.bytes = data;
  text.length = static_cast<Py_ssize_t>(length);
  ledra_node *doc = S_parse_text(text, opts);
  free(data);
  ledra_llist cells[S_MAX_EXTENSIONS];
  char *out = format.render(doc, opts.bits, opts.width,
                            S_extension_list(opts.extensions, cells));
  ledra_node_free(doc);
  if (!out) {
    e->too_large = format.title;
    return false;
  }
  *written = strlen(out);
  bool ok = S_write_file(target, out, *written, e);
  S_mem.free(out);
  return ok;
}

// Raises the exception of a failed conversion.
static void S_raise_file_error(const S_file_error &e, PyObject *source,
                               PyObject *target) {
  if (e.too_large) {
    S_too_large(e.too_large);
    return;
  }
  if (e.err == EILSEQ) {
    PyErr_Format(PyExc_ValueError,
                 "not UTF-8: invalid byte at offset %zu (validate_utf8=True "
                 "converts it with U+FFFD for each invalid sequence)",
                 e.bad_utf8_at);
    return;
  }
  PyObject *exc = PyObject_CallFunction(PyExc_OSError, "isO", e.err,
                                        e.message ? e.message : strerror(e.err),
                                        e.at_target ? target : source);
  if (exc) {
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exc)), exc);
    Py_DECREF(exc);
  }
}

// The exception being raised, taken out of the interpreter's error state
// (a new reference), or null.
static PyObject *S_take_exception() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}

// Converter(to, **options): what convert_files() converts each file with.
struct ConverterObject {
  PyObject_HEAD const S_format *format;
  S_call_options opts;
};

static PyObject *S_Converter_new(PyTypeObject *, PyObject *args,
                                 PyObject *kwargs) {
  const char *to;
  if (!PyArg_ParseTuple(args, "s:Converter", &to))
    return nullptr;
  const S_format *format = nullptr;
  for (const S_format &f : S_FORMATS) {
    if (strcmp(f.name, to) == 0)
      format = &f;
  }
  if (!format) {
    PyErr_Format(PyExc_ValueError,
                 "unknown format '%s' (html, xml, commonmark, latex, man, "
                 "plaintext)",
                 to);
    return nullptr;
  }
  char name[64];
  snprintf(name, sizeof name, "convert_files(to='%s')", to);
  const S_entry entry = {name, S_PARSING | format->stage, false};
  S_call_options opts;
  if (!S_parse_keywords(entry, kwargs, &opts))
    return nullptr;
  if (opts.renderer || opts.highlight) {
    PyErr_SetString(PyExc_TypeError,
                    "convert_files() writes HTML with the library's renderer: "
                    "renderer= and highlight= are for to_html() and "
                    "markdown_to_html()");
    return nullptr;
  }
  auto *self = PyObject_New(ConverterObject, S_Converter_type);
  if (!self)
    return nullptr;
  self->format = format;
  self->opts = opts;
  return reinterpret_cast<PyObject *>(self);
}

static void S_Converter_dealloc(PyObject *obj) {
  PyTypeObject *type = Py_TYPE(obj);
  PyObject_Free(obj);
  Py_DECREF(type);
}

static PyObject *S_Converter_convert(PyObject *obj, PyObject *args) {
  auto *self = reinterpret_cast<ConverterObject *>(obj);
  PyObject *source_arg, *target_arg, *source = nullptr, *target = nullptr;
  if (!PyArg_UnpackTuple(args, "convert", 2, 2, &source_arg, &target_arg) ||
      !PyUnicode_FSConverter(source_arg, &source) ||
      !PyUnicode_FSConverter(target_arg, &target)) {
    Py_XDECREF(source);
    return nullptr;
  }
  const char *source_path = PyBytes_AsString(source);
  const char *target_path = PyBytes_AsString(target);
  size_t written = 0;
  S_file_error e;
  bool ok;
  Py_BEGIN_ALLOW_THREADS;
  ok = S_convert_file(source_path, target_path, *self->format, self->opts,
                      &written, &e);
  Py_END_ALLOW_THREADS;
  if (!ok)
    S_raise_file_error(e, source_arg, target_arg);
  Py_DECREF(source);
  Py_DECREF(target);
  return ok ? PyLong_FromSize_t(written) : nullptr;
}

static PyMethodDef S_Converter_methods[] = {
    {"convert", S_Converter_convert, METH_VARARGS,
     "convert($self, source, target, /)\n--\n\nConvert the file source "
     "into target (made with its directories, through a file of another "
     "name renamed when complete) without the GIL, and return the size of "
     "the output. Raises OSError for a file that cannot be read or "
     "written, and ValueError for one that is not UTF-8 (unless the "
     "converter validates UTF-8)."},
    {nullptr, nullptr, 0, nullptr}};

static PyType_Slot S_Converter_slots[] = {
    {Py_tp_doc,
     const_cast<char *>("_Converter(to, /, **options)\n--\n\nConverts files to "
                        "one format with one set of options.")},
    {Py_tp_new, reinterpret_cast<void *>(S_Converter_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(S_Converter_dealloc)},
    {Py_tp_methods, S_Converter_methods},
    {0, nullptr}};

static PyType_Spec S_Converter_spec = {"ledra._Converter",
                                       sizeof(ConverterObject), 0,
                                       Py_TPFLAGS_DEFAULT, S_Converter_slots};

// _Batch(converter, sources, targets): files to convert, taken one after
// the other by every thread that calls run(), without the GIL, so that
// threads share the work whatever the files' sizes.
struct S_batch_file {
  char *source = nullptr;
  char *target = nullptr;
  size_t written = 0;
  bool ok = false;
  S_file_error error;
};

struct BatchObject {
  PyObject_HEAD ConverterObject *converter;
  PyObject *sources; // the paths as given, for the exceptions
  PyObject *targets;
  Py_ssize_t count;
  S_batch_file *files;
  Py_ssize_t next; // the first file no thread has taken yet
};

static void S_Batch_dealloc(PyObject *obj) {
  auto *self = reinterpret_cast<BatchObject *>(obj);
  PyTypeObject *type = Py_TYPE(obj);
  for (Py_ssize_t i = 0; self->files && i < self->count; ++i) {
    free(self->files[i].source);
    free(self->files[i].target);
  }
  free(self->files);
  Py_XDECREF(self->converter);
  Py_XDECREF(self->sources);
  Py_XDECREF(self->targets);
  PyObject_Free(obj);
  Py_DECREF(type);
}

// A malloc'd copy of the file system form of a path.
static char *S_path_copy(PyObject *path) {
  PyObject *bytes = nullptr;
  if (!PyUnicode_FSConverter(path, &bytes))
    return nullptr;
  char *copy = strdup(PyBytes_AsString(bytes));
  Py_DECREF(bytes);
  if (!copy)
    PyErr_NoMemory();
  return copy;
}

static PyObject *S_Batch_new(PyTypeObject *, PyObject *args, PyObject *) {
  PyObject *converter, *sources, *targets;
  if (!PyArg_ParseTuple(args, "O!OO:_Batch", S_Converter_type, &converter,
                        &sources, &targets))
    return nullptr;
  sources = PySequence_List(sources);
  targets = sources ? PySequence_List(targets) : nullptr;
  auto *self = targets ? PyObject_New(BatchObject, S_Batch_type) : nullptr;
  if (!self) {
    Py_XDECREF(sources);
    Py_XDECREF(targets);
    return nullptr;
  }
  Py_INCREF(converter);
  self->converter = reinterpret_cast<ConverterObject *>(converter);
  self->sources = sources;
  self->targets = targets;
  self->count = PyList_Size(sources);
  self->next = 0;
  self->files = nullptr;
  PyObject *obj = reinterpret_cast<PyObject *>(self);
  if (PyList_Size(targets) != self->count) {
    PyErr_SetString(PyExc_ValueError, "one target for each source");
    Py_DECREF(obj);
    return nullptr;
  }
  self->files = static_cast<S_batch_file *>(
      calloc(static_cast<size_t>(self->count) + 1, sizeof(S_batch_file)));
  if (!self->files) {
    Py_DECREF(obj);
    return PyErr_NoMemory();
  }
  for (Py_ssize_t i = 0; i < self->count; ++i) {
    S_batch_file &f = self->files[i];
    f = S_batch_file();
    if (!(f.source = S_path_copy(PyList_GetItem(sources, i))) ||
        !(f.target = S_path_copy(PyList_GetItem(targets, i)))) {
      Py_DECREF(obj);
      return nullptr;
    }
  }
  return obj;
}

static PyObject *S_Batch_run(PyObject *obj, PyObject *) {
  auto *self = reinterpret_cast<BatchObject *>(obj);
  const ConverterObject *c = self->converter;
  Py_BEGIN_ALLOW_THREADS;
  for (;;) {
    Py_ssize_t i = __atomic_fetch_add(&self->next, 1, __ATOMIC_RELAXED);
    if (i >= self->count)
      break;
    S_batch_file &f = self->files[i];
    f.ok = S_convert_file(f.source, f.target, *c->format, c->opts, &f.written,
                          &f.error);
  }
  Py_END_ALLOW_THREADS;
  Py_RETURN_NONE;
}

static PyObject *S_Batch_results(PyObject *obj, PyObject *) {
  auto *self = reinterpret_cast<BatchObject *>(obj);
  PyObject *list = PyList_New(self->count);
  for (Py_ssize_t i = 0; list && i < self->count; ++i) {
    const S_batch_file &f = self->files[i];
    PyObject *error = nullptr;
    if (f.ok) {
      Py_INCREF(Py_None);
      error = Py_None;
    } else {
      S_raise_file_error(f.error, PyList_GetItem(self->sources, i),
                         PyList_GetItem(self->targets, i));
      error = S_take_exception();
    }
    PyObject *item =
        error ? Py_BuildValue("(nN)", static_cast<Py_ssize_t>(f.written), error)
              : nullptr;
    if (!item || PyList_SetItem(list, i, item) < 0)
      Py_CLEAR(list);
  }
  return list;
}

static PyMethodDef S_Batch_methods[] = {
    {"run", S_Batch_run, METH_NOARGS,
     "run($self, /)\n--\n\nConvert the files that no other thread has taken, "
     "one after the other, without the GIL."},
    {"results", S_Batch_results, METH_NOARGS,
     "results($self, /)\n--\n\nThe (output size, exception or None) of each "
     "file, once every run() has returned."},
    {nullptr, nullptr, 0, nullptr}};

static PyType_Slot S_Batch_slots[] = {
    {Py_tp_doc, const_cast<char *>(
                    "_Batch(converter, sources, targets, /)\n--\n\nFiles to "
                    "convert, shared by the threads that run() it.")},
    {Py_tp_new, reinterpret_cast<void *>(S_Batch_new)},
    {Py_tp_dealloc, reinterpret_cast<void *>(S_Batch_dealloc)},
    {Py_tp_methods, S_Batch_methods},
    {0, nullptr}};

static PyType_Spec S_Batch_spec = {"ledra._Batch", sizeof(BatchObject), 0,
                                   Py_TPFLAGS_DEFAULT, S_Batch_slots};

#ifdef LEDRA_TEST_HOOKS
// For tests: sets the size past which a rendering fails; returns the last.
static PyObject *S_set_output_limit(PyObject *, PyObject *arg) {
  long limit = PyLong_AsLong(arg);
  if (limit == -1 && PyErr_Occurred())
    return nullptr;
  long last = ledra::test_output_limit;
  ledra::test_output_limit = static_cast<int32_t>(limit);
  return PyLong_FromLong(last);
}
#endif

static PyObject *S_count_blocks(PyObject *, PyObject *) {
  S_counting = 1;
  return PyLong_FromLong(__atomic_load_n(&S_live_blocks, __ATOMIC_RELAXED));
}

static PyMethodDef S_module_methods[] = {
    S_METH_KEYWORDS(
        "markdown_to_html", S_markdown_to_html,
        "markdown_to_html(text, /, *, " S_PARSE_KEYWORDS ", " S_WRITER_KEYWORDS
        ")\n--\n\n"
        "Convert Markdown (str or bytes) to an HTML string. extensions "
        "names syntax extensions from ledra.EXTENSIONS (\"table\", "
        "\"strikethrough\", \"tasklist\", \"autolink\", \"tagfilter\"); an "
        "unknown name raises ValueError. " S_WRITER_DOC),
    S_METH_KEYWORDS(
        "parse", S_parse,
        "parse(text, /, *, " S_PARSE_KEYWORDS ")\n--\n\n"
        "Parse Markdown (str or bytes) into a document Node. extensions "
        "names syntax extensions from ledra.EXTENSIONS. The tree remembers "
        "the options and the extensions, and its to_*() methods apply them "
        "(the tag filter, safe=, ...)."),
    {"_render_children", S_render_children, METH_VARARGS,
     "_render_children(renderer, node, /)\n--\n\n"
     "HtmlRenderer.render_children()."},
    {"_render_default", S_render_default, METH_VARARGS,
     "_render_default(renderer, node, /)\n--\n\n"
     "HtmlRenderer.render_default()."},
    {"_render_href", S_render_href, METH_VARARGS,
     "_render_href(renderer, node, /)\n--\n\nHtmlRenderer.href()."},
#ifdef LEDRA_TEST_HOOKS
    {"_set_output_limit", S_set_output_limit, METH_O,
     "_set_output_limit(limit, /)\n--\n\nFor tests: the size past which a "
     "rendering fails; returns the last one."},
#endif
    {"_live_blocks", S_count_blocks, METH_NOARGS,
     "_live_blocks()\n--\n\nFor tests: start counting the library's memory "
     "blocks (on the first call) and return how many are allocated."},
    {nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------------------
// Module initialisation
// ---------------------------------------------------------------------------

static constexpr S_named S_NODE_TYPES[] = {
    {"NONE", LEDRA_NODE_NONE},
    {"DOCUMENT", LEDRA_NODE_DOCUMENT},
    {"BLOCK_QUOTE", LEDRA_NODE_BLOCK_QUOTE},
    {"LIST", LEDRA_NODE_LIST},
    {"ITEM", LEDRA_NODE_ITEM},
    {"CODE_BLOCK", LEDRA_NODE_CODE_BLOCK},
    {"HTML_BLOCK", LEDRA_NODE_HTML_BLOCK},
    {"CUSTOM_BLOCK", LEDRA_NODE_CUSTOM_BLOCK},
    {"PARAGRAPH", LEDRA_NODE_PARAGRAPH},
    {"HEADING", LEDRA_NODE_HEADING},
    {"THEMATIC_BREAK", LEDRA_NODE_THEMATIC_BREAK},
    {"FOOTNOTE_DEFINITION", LEDRA_NODE_FOOTNOTE_DEFINITION},
    {"TEXT", LEDRA_NODE_TEXT},
    {"SOFTBREAK", LEDRA_NODE_SOFTBREAK},
    {"LINEBREAK", LEDRA_NODE_LINEBREAK},
    {"CODE", LEDRA_NODE_CODE},
    {"HTML_INLINE", LEDRA_NODE_HTML_INLINE},
    {"CUSTOM_INLINE", LEDRA_NODE_CUSTOM_INLINE},
    {"EMPH", LEDRA_NODE_EMPH},
    {"STRONG", LEDRA_NODE_STRONG},
    {"LINK", LEDRA_NODE_LINK},
    {"IMAGE", LEDRA_NODE_IMAGE},
    {"FOOTNOTE_REFERENCE", LEDRA_NODE_FOOTNOTE_REFERENCE},
};

static constexpr S_named S_LIST_TYPES[] = {{"NONE", LEDRA_NO_LIST},
                                           {"BULLET", LEDRA_BULLET_LIST},
                                           {"ORDERED", LEDRA_ORDERED_LIST}};

static constexpr S_named S_DELIM_TYPES[] = {{"NONE", LEDRA_NO_DELIM},
                                            {"PERIOD", LEDRA_PERIOD_DELIM},
                                            {"PAREN", LEDRA_PAREN_DELIM}};

template <size_t N>
static PyObject *S_make_enum(PyObject *int_enum, const char *name,
                             const S_named (&members)[N], const char *doc) {
  PyObject *list = PyList_New(0);
  if (!list)
    return nullptr;
  for (const S_named &m : members) {
    PyObject *pair = Py_BuildValue("(sl)", m.name, m.value);
    if (!pair || PyList_Append(list, pair) < 0) {
      Py_XDECREF(pair);
      Py_DECREF(list);
      return nullptr;
    }
    Py_DECREF(pair);
  }
  PyObject *args = Py_BuildValue("(sN)", name, list);
  PyObject *kwargs = Py_BuildValue("{ss}", "module", "ledra");
  PyObject *type =
      args && kwargs ? PyObject_Call(int_enum, args, kwargs) : nullptr;
  Py_XDECREF(args);
  Py_XDECREF(kwargs);
  if (type &&
      PyObject_SetAttrString(type, "__doc__", PyUnicode_FromString(doc)) < 0)
    Py_CLEAR(type);
  return type;
}

static struct PyModuleDef S_module = {PyModuleDef_HEAD_INIT,
                                      "_ledra",
                                      "The native part of the ledra package.",
                                      -1,
                                      S_module_methods,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

static bool S_add(PyObject *module, const char *name, PyObject *value) {
  // PyModule_AddObject steals on success only.
  if (!value)
    return false;
  Py_INCREF(value);
  if (PyModule_AddObject(module, name, value) < 0) {
    Py_DECREF(value);
    return false;
  }
  return true;
}

// The names of the registered extensions, in registration order.
static PyObject *S_registered_names() {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *all = ledra_list_syntax_extensions(mem);
  PyObject *names = PyList_New(0);
  for (ledra_llist *cell = all; cell && names; cell = cell->next) {
    PyObject *name = PyUnicode_FromString(ledra_syntax_extension_get_name(
        static_cast<ledra_syntax_extension *>(cell->payload)));
    if (!name || PyList_Append(names, name) < 0)
      Py_CLEAR(names);
    Py_XDECREF(name);
  }
  ledra_llist_free(mem, all);
  if (!names)
    return nullptr;
  PyObject *tuple = PyList_AsTuple(names);
  Py_DECREF(names);
  return tuple;
}

// Fills S_type_codes.  Each type an extension adds is named by the
// registered extension that knows it.
static PyObject *S_make_type_codes() {
  PyObject *codes = PyDict_New();
  auto add = [codes](const char *name, long code) {
    PyObject *value = PyLong_FromLong(code);
    int rc = value ? PyDict_SetItemString(codes, name, value) : -1;
    Py_XDECREF(value);
    return rc == 0;
  };
  bool ok = codes != nullptr;
  for (const S_named &m : S_NODE_TYPES) {
    char name[64];
    size_t i = 0;
    for (; m.name[i] && i + 1 < sizeof name; ++i)
      name[i] = static_cast<char>(ledra_isalpha(m.name[i]) ? m.name[i] | 0x20
                                                           : m.name[i]);
    name[i] = 0;
    if (ok && m.value != LEDRA_NODE_NONE)
      ok = add(name, m.value);
  }
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *registered = ledra_list_syntax_extensions(mem);
  const struct {
    int first, last;
  } ranges[] = {{LEDRA_NODE_FOOTNOTE_DEFINITION + 1, LEDRA_NODE_LAST_BLOCK},
                {LEDRA_NODE_FOOTNOTE_REFERENCE + 1, LEDRA_NODE_LAST_INLINE}};
  for (const auto &range : ranges) {
    for (int code = range.first; ok && code <= range.last; ++code) {
      ledra_node *node =
          ledra_node_new_with_mem(static_cast<ledra_node_type>(code), mem);
      for (ledra_llist *cell = registered; cell; cell = cell->next) {
        ledra_node_set_syntax_extension(
            node, static_cast<ledra_syntax_extension *>(cell->payload));
        const char *name = ledra_node_get_type_string(node);
        if (strcmp(name, "<unknown>") != 0) {
          ok = add(name, code);
          break;
        }
      }
      ledra_node_set_syntax_extension(node, nullptr);
      ledra_node_free(node);
    }
  }
  ledra_llist_free(mem, registered);
  if (!ok)
    Py_CLEAR(codes);
  return codes;
}

PyMODINIT_FUNC PyInit__ledra(void) {
  // Registering is process-wide and unguarded: done once here, under the
  // import lock, before any thread can parse through this module.
  ledra_extensions_ensure_registered();
  PyObject *module = PyModule_Create(&S_module);
  if (!module)
    return nullptr;
  PyObject *enum_module = PyImport_ImportModule("enum");
  PyObject *int_enum =
      enum_module ? PyObject_GetAttrString(enum_module, "IntEnum") : nullptr;
  Py_XDECREF(enum_module);
  if (!int_enum)
    goto fail;
  S_NodeType = S_make_enum(int_enum, "NodeType", S_NODE_TYPES,
                           "Node type codes; block types first, then inline.");
  S_ListType =
      S_make_enum(int_enum, "ListType", S_LIST_TYPES, "Kinds of list.");
  S_DelimType = S_make_enum(int_enum, "DelimType", S_DELIM_TYPES,
                            "Delimiters after ordered list numbers.");
  Py_DECREF(int_enum);
  if (!S_NodeType || !S_ListType || !S_DelimType)
    goto fail;
  S_node_types = PyDict_New();
  if (!S_node_types)
    goto fail;
  for (const S_named &m : S_NODE_TYPES) {
    PyObject *member = PyObject_GetAttrString(S_NodeType, m.name);
    PyObject *code = PyLong_FromLong(m.value);
    int rc = member && code ? PyDict_SetItem(S_node_types, code, member) : -1;
    Py_XDECREF(member);
    Py_XDECREF(code);
    if (rc < 0)
      goto fail;
  }
  S_TreeEditError = PyErr_NewExceptionWithDoc(
      "ledra.TreeEditError",
      "An edit that the tree's containment rules refuse.", PyExc_ValueError,
      nullptr);
  S_Node_type = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Node_spec));
  S_Children_type =
      reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Children_spec));
  S_Walker_type =
      reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Walker_spec));
  S_Parser_type =
      reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Parser_spec));
  S_Converter_type =
      reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Converter_spec));
  S_Batch_type =
      reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&S_Batch_spec));
  if (!S_TreeEditError || !S_Node_type || !S_Children_type || !S_Walker_type ||
      !S_Parser_type || !S_Converter_type || !S_Batch_type)
    goto fail;
  if (!S_add(module, "NodeType", S_NodeType) ||
      !S_add(module, "ListType", S_ListType) ||
      !S_add(module, "DelimType", S_DelimType) ||
      !S_add(module, "TreeEditError", S_TreeEditError) ||
      !S_add(module, "Node", reinterpret_cast<PyObject *>(S_Node_type)) ||
      !S_add(module, "Parser", reinterpret_cast<PyObject *>(S_Parser_type)) ||
      !S_add(module, "_Converter",
             reinterpret_cast<PyObject *>(S_Converter_type)) ||
      !S_add(module, "_Batch", reinterpret_cast<PyObject *>(S_Batch_type)) ||
      PyModule_AddStringConstant(module, "library_version",
                                 ledra_version_string()) < 0)
    goto fail;
  S_extension_names = S_registered_names();
  S_comma = PyUnicode_FromString(", ");
  S_type_codes = S_make_type_codes();
  if (!S_comma || !S_add(module, "EXTENSIONS", S_extension_names) ||
      !S_add(module, "_node_type_codes", S_type_codes))
    goto fail;
  return module;
fail:
  Py_DECREF(module);
  return nullptr;
}
