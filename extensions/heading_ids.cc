// The heading ids extension: once a document is parsed, every heading gets
// an id made from its text as GitHub makes them (heading_slug.cc), unique
// in the document.  A heading keeps its built-in type; it carries the
// extension, and its id (a NUL-terminated string in the node's allocator)
// as the extension's payload.  HTML writes the id as the heading's id
// attribute, after a prefix the extension is configured with, and can put
// a self-link anchor first in the heading; XML shows it as an attribute;
// LaTeX writes it as the section's \label.  The other formats write
// headings as they always do.
#include <string.h>

#include "heading_slug.h"
#include "ledra_extensions.h"
#include "pack.h"

namespace ledra::extensions {

namespace {

// An extension's configuration, its private data.  The configurations the
// pack made are chained, so that the interface can tell its own extensions
// from others before it reads their private data.  A new one is put first
// in the chain with release order, so that renderings on other threads
// that read the chain meanwhile see it whole; releasing one while others
// use the chain is the caller's race, as for any extension.
struct heading_ids_options {
  heading_ids_options *next;
  ledra_syntax_extension *extension;
  char *prefix; // never null
  bool self_links;
};

heading_ids_options *S_all_options = nullptr;

heading_ids_options *S_options_of(ledra_syntax_extension *ext) {
  for (heading_ids_options *o =
           __atomic_load_n(&S_all_options, __ATOMIC_ACQUIRE);
       ext && o; o = o->next)
    if (o->extension == ext)
      return o;
  return nullptr;
}

char *S_copy(ledra_mem *mem, const char *text) {
  size_t length = strlen(text);
  auto *copy = static_cast<char *>(checked_calloc(mem, length + 1));
  memcpy(copy, text, length);
  return copy;
}

void S_free_options(ledra_mem *, void *priv) {
  auto *options = static_cast<heading_ids_options *>(priv);
  for (heading_ids_options **link = &S_all_options; *link;
       link = &(*link)->next)
    if (*link == options) {
      *link = options->next;
      break;
    }
  ledra_mem *mem = ledra_get_default_mem_allocator();
  mem->free(options->prefix);
  mem->free(options);
}

bool S_is_heading(ledra_node *node) {
  return is_type(node, LEDRA_NODE_HEADING);
}

// The id of a heading that carries one of the pack's heading_ids
// extensions, or null.
const char *S_id(ledra_node *heading) {
  if (!S_is_heading(heading) ||
      !S_options_of(ledra_node_get_syntax_extension(heading)))
    return nullptr;
  return static_cast<const char *>(ledra_node_get_opaque(heading));
}

void S_free_id(ledra_syntax_extension *, ledra_mem *mem, ledra_node *node) {
  mem->free(ledra_node_get_opaque(node));
}

// Gives the heading the extension and the id (null: none).
void S_set_id(ledra_node *heading, ledra_syntax_extension *ext,
              const unsigned char *id, int32_t length) {
  ledra_mem *mem = ledra_node_get_mem(heading);
  mem->free(ledra_node_get_opaque(heading));
  char *copy = nullptr;
  if (id) {
    copy = static_cast<char *>(
        checked_calloc(mem, static_cast<size_t>(length) + 1));
    memcpy(copy, id, static_cast<size_t>(length));
  }
  ledra_node_set_syntax_extension(heading, ext);
  ledra_node_set_opaque(heading, copy);
}

// The text a reader sees in the heading, as its slug: the texts, code
// spans and formulas inside it, without images (whose description is not
// shown as text) or raw HTML.  A line break is a space between words, as
// the heading written on one line has it: the id stays the same when the
// heading is written back in CommonMark.
void S_slug_of(ledra_node *heading, ledra_strbuf *slug) {
  ledra_strbuf_clear(slug);
  for (ledra_node *n = ledra_node_first_child(heading); n;) {
    ledra_node_type type = ledra_node_get_type(n);
    const char *text = nullptr;
    if (type == LEDRA_NODE_TEXT || type == LEDRA_NODE_CODE)
      text = ledra_node_get_literal(n);
    else if (type == LEDRA_NODE_SOFTBREAK || type == LEDRA_NODE_LINEBREAK)
      text = " ";
    else if (type == types.math)
      text = ledra_node_get_string_content(n);
    if (text)
      append_slug(slug, reinterpret_cast<const unsigned char *>(text),
                  static_cast<int32_t>(strlen(text)));
    n = next_in_walk(n, heading, type != LEDRA_NODE_IMAGE);
  }
}

// Numbers every heading in document order, afresh: run again on a
// document, it gives the same ids.  Only blocks that hold blocks are
// walked, so inline content is read only in headings.
ledra_node *S_postprocess(ledra_syntax_extension *ext, ledra_parser *,
                          ledra_node *root) {
  unique_ids ids(ledra_node_get_mem(root));
  scratch slug, id;
  for (ledra_node *node = ledra_node_first_child(root); node;
       node = next_in_walk(node, root, holds_blocks(node))) {
    if (!S_is_heading(node))
      continue;
    ledra_syntax_extension *marked = ledra_node_get_syntax_extension(node);
    if (marked && !S_options_of(marked))
      continue; // another extension's heading
    S_slug_of(node, &slug.buf);
    ids.assign(slug.buf.bytes, slug.buf.length, &id.buf);
    S_set_id(node, ext, id.buf.bytes, id.buf.length);
  }
  return nullptr;
}

void S_xml_attributes(ledra_syntax_extension *, ledra_node *node,
                      ledra_strbuf *xml, int) {
  if (const char *id = S_id(node))
    xml_attribute(xml, "id", id);
}

void S_html_render(ledra_syntax_extension *ext, ledra_html_renderer *renderer,
                   ledra_node *node, ledra_event_type ev, int options) {
  ledra_strbuf *html = renderer->html;
  const char level[2] = {
      static_cast<char>('0' + ledra_node_get_heading_level(node)), 0};
  if (ev != LEDRA_EVENT_ENTER) {
    ledra_strbuf_puts(html, "</h");
    ledra_strbuf_puts(html, level);
    ledra_strbuf_puts(html, ">\n");
    return;
  }
  auto *config = static_cast<heading_ids_options *>(
      ledra_syntax_extension_get_private(ext));
  const char *id = S_id(node);
  const char *prefix = config ? config->prefix : "";
  bool has_id = id && (id[0] || prefix[0]);
  html_cr(html);
  ledra_strbuf_puts(html, "<h");
  ledra_strbuf_puts(html, level);
  html_sourcepos(html, node, options);
  if (has_id) {
    ledra_strbuf_puts(html, " id=\"");
    html_escape(html, prefix);
    html_escape(html, id);
    ledra_strbuf_putc(html, '"');
  }
  ledra_strbuf_putc(html, '>');
  if (has_id && config->self_links) {
    // The anchor holds no text: a style sheet shows it (a "#" or a link
    // icon on hover), and screen readers skip it.
    ledra_strbuf_puts(html, "<a class=\"anchor\" aria-hidden=\"true\" "
                            "href=\"#");
    houdini_escape_href(html, reinterpret_cast<const uint8_t *>(prefix),
                        static_cast<int32_t>(strlen(prefix)));
    houdini_escape_href(html, reinterpret_cast<const uint8_t *>(id),
                        static_cast<int32_t>(strlen(id)));
    ledra_strbuf_puts(html, "\"></a>");
  }
}

// Writes the id as a \label, which takes any character but a few of TeX's
// specials: those are written as "+" and their hexadecimal code, so that
// different ids stay different labels.
void S_put_label(ledra_renderer *renderer, ledra_node *node, const char *id) {
  scratch label;
  ledra_strbuf_puts(&label.buf, "\\label{");
  for (const char *p = id; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == ':' || c == '/') {
      ledra_strbuf_putc(&label.buf, c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      ledra_strbuf_putc(&label.buf, '+');
      ledra_strbuf_putc(&label.buf, kHex[c >> 4]);
      ledra_strbuf_putc(&label.buf, kHex[c & 15]);
    }
  }
  ledra_strbuf_putc(&label.buf, '}');
  renderer->out(renderer, node, label.cstr(), 0, LEDRA_ESCAPE_LITERAL);
}

// The heading as LaTeX writes it without the extension, and after it the
// label.  A sectioning command inside a quote or a list item is a LaTeX
// error, so such a heading is a bold line, which takes no label; neither
// does a level-6 heading, which has no command.
void S_latex_render(ledra_syntax_extension *, ledra_renderer *renderer,
                    ledra_node *node, ledra_event_type ev, int) {
  static constexpr const char *kCommands[] = {"\\section", "\\subsection",
                                              "\\subsubsection", "\\paragraph",
                                              "\\subparagraph"};
  int level = ledra_node_get_heading_level(node);
  ledra_node *parent = ledra_node_parent(node);
  bool top = !parent || is_type(parent, LEDRA_NODE_DOCUMENT);
  bool command = top && level >= 1 && level <= 5;
  if (ev == LEDRA_EVENT_ENTER) {
    if (!top)
      renderer->out(renderer, node, "\\textbf", 0, LEDRA_ESCAPE_LITERAL);
    else if (command)
      renderer->out(renderer, node, kCommands[level - 1], 0,
                    LEDRA_ESCAPE_LITERAL);
    renderer->out(renderer, node, "{", 0, LEDRA_ESCAPE_LITERAL);
    return;
  }
  renderer->out(renderer, node, "}", 0, LEDRA_ESCAPE_LITERAL);
  const char *id = S_id(node);
  if (command && id && id[0])
    S_put_label(renderer, node, id);
  renderer->blankline(renderer);
}

ledra_syntax_extension *S_new_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("heading_ids");
  ledra_mem *mem = ledra_get_default_mem_allocator();
  auto *options = static_cast<heading_ids_options *>(
      checked_calloc(mem, sizeof(heading_ids_options)));
  options->extension = ext;
  options->prefix = S_copy(mem, "");
  options->next = __atomic_load_n(&S_all_options, __ATOMIC_ACQUIRE);
  __atomic_store_n(&S_all_options, options, __ATOMIC_RELEASE);
  ledra_syntax_extension_set_private(ext, options, S_free_options);
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_latex_render);
  ledra_syntax_extension_set_xml_attributes_func(ext, S_xml_attributes);
  ledra_syntax_extension_set_opaque_free_func(ext, S_free_id);
  return ext;
}

} // namespace

ledra_syntax_extension *create_heading_ids_extension() {
  return S_new_extension();
}

} // namespace ledra::extensions

using namespace ledra::extensions;

ledra_syntax_extension *ledra_extensions_heading_ids_new(void) {
  ensure_node_types();
  return S_new_extension();
}

int ledra_extensions_heading_ids_set_prefix(ledra_syntax_extension *ext,
                                            const char *prefix) {
  heading_ids_options *options = S_options_of(ext);
  if (!options || (prefix && !is_valid_id(prefix)))
    return 0;
  ledra_mem *mem = ledra_get_default_mem_allocator();
  char *copy = S_copy(mem, prefix ? prefix : "");
  mem->free(options->prefix);
  options->prefix = copy;
  return 1;
}

const char *
ledra_extensions_heading_ids_get_prefix(ledra_syntax_extension *ext) {
  heading_ids_options *options = S_options_of(ext);
  return options ? options->prefix : nullptr;
}

int ledra_extensions_heading_ids_set_self_links(ledra_syntax_extension *ext,
                                                int self_links) {
  heading_ids_options *options = S_options_of(ext);
  if (!options)
    return 0;
  options->self_links = self_links != 0;
  return 1;
}

int ledra_extensions_heading_ids_get_self_links(ledra_syntax_extension *ext) {
  heading_ids_options *options = S_options_of(ext);
  return options && options->self_links;
}

const char *ledra_extensions_heading_get_id(ledra_node *heading) {
  return S_id(heading);
}

int ledra_extensions_heading_set_id(ledra_node *heading, const char *id) {
  if (!S_is_heading(heading) || (id && !is_valid_id(id)))
    return 0;
  ledra_syntax_extension *ext = ledra_node_get_syntax_extension(heading);
  if (!ext)
    ext = ledra_find_syntax_extension("heading_ids");
  if (!S_options_of(ext))
    return 0;
  S_set_id(heading, ext, reinterpret_cast<const unsigned char *>(id),
           id ? static_cast<int32_t>(strlen(id)) : 0);
  return 1;
}
