// The front matter extension: a document whose first line is «---» (YAML)
// or «+++» (TOML) begins with a block of metadata that ends at the next
// line of the same three characters.  The lines between become one
// front_matter node, their text kept as it stands; HTML, LaTeX, man and
// plain text write nothing of it, XML shows it, CommonMark writes it back.
//
// The block parser gives a hook one line at a time, and only the end of the
// document can say that no closing line comes.  So the lines are taken in
// as they come (each once), and a document that ends without the closing
// line is parsed again, once, from its own lines, without this extension:
// then nothing is front matter, as if it had never been attached.  Either
// way each line is read a constant number of times.
#include <string.h>

#include "ledra_extensions.h"
#include "pack.h"

namespace ledra::extensions {

namespace {

// The private data of every front matter extension the pack makes: parsing
// a document again must leave them all out, or it would begin again.
char S_front_matter_mark;

bool S_is_front_matter_extension(ledra_syntax_extension *ext) {
  return ledra_syntax_extension_get_private(ext) == &S_front_matter_mark;
}

// A front matter node's payload.  The lines (each with its line feed) are
// gathered here while the block is open: the node's own text could only be
// replaced whole on every line.  Once closed, they are the node's text.
struct front_matter_data {
  ledra_strbuf lines;
  ledra_extensions_front_matter_format format;
  bool closed;
};

bool S_is_front_matter(ledra_node *node) {
  return types.front_matter != LEDRA_NODE_NONE &&
         is_type(node, types.front_matter);
}

front_matter_data *S_data(ledra_node *node) {
  return S_is_front_matter(node)
             ? static_cast<front_matter_data *>(ledra_node_get_opaque(node))
             : nullptr;
}

void S_free_data(ledra_syntax_extension *, ledra_mem *mem, ledra_node *node) {
  auto *data = static_cast<front_matter_data *>(ledra_node_get_opaque(node));
  ledra_strbuf_free(&data->lines);
  mem->free(data);
}

// The format a fence line opens or closes: three "-" or "+" at the line's
// start and nothing after them but spaces and tabs.
ledra_extensions_front_matter_format S_fence(const unsigned char *line,
                                             int32_t length) {
  if (length < 3 || (line[0] != '-' && line[0] != '+') || line[1] != line[0] ||
      line[2] != line[0])
    return LEDRA_EXTENSIONS_FRONT_MATTER_NONE;
  for (int32_t i = 3; i < length; i++)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\n' && line[i] != '\r')
      return LEDRA_EXTENSIONS_FRONT_MATTER_NONE;
  return line[0] == '-' ? LEDRA_EXTENSIONS_FRONT_MATTER_YAML
                        : LEDRA_EXTENSIONS_FRONT_MATTER_TOML;
}

void S_consume_rest(ledra_parser *parser, unsigned char *input, int len) {
  int32_t end = len;
  while (end > 0 && (input[end - 1] == '\n' || input[end - 1] == '\r'))
    end--;
  int32_t offset = ledra_parser_get_offset(parser);
  if (end > offset)
    ledra_parser_advance_offset(parser, reinterpret_cast<const char *>(input),
                                end - offset, 0);
}

// The document's first line, at its first byte (after a byte order mark).
// «---» has already made a thematic break, still open and alone in the
// document, which becomes the front matter; «+++» starts nothing else.
[[gnu::noinline]] ledra_node *
S_open_front_matter(ledra_syntax_extension *ext, ledra_parser *parser,
                    ledra_node *parent, unsigned char *input, int len) {
  if (ledra_parser_get_line_number(parser) != 1)
    return nullptr;
  int32_t start = len >= 3 && memcmp(input, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  ledra_extensions_front_matter_format format =
      S_fence(input + start, len - start);
  if (format == LEDRA_EXTENSIONS_FRONT_MATTER_NONE)
    return nullptr;
  ledra_node *block = nullptr;
  ledra_node *doc = ledra_node_parent(parent);
  if (format == LEDRA_EXTENSIONS_FRONT_MATTER_YAML) {
    if (!is_type(parent, LEDRA_NODE_THEMATIC_BREAK) ||
        ledra_node_get_start_column(parent) != start + 1 || !doc ||
        ledra_node_first_child(doc) != parent || ledra_node_next(parent) ||
        !ledra_node_set_type(parent, types.front_matter))
      return nullptr;
    block = parent;
  } else {
    if (!is_type(parent, LEDRA_NODE_DOCUMENT) ||
        ledra_node_first_child(parent) ||
        ledra_parser_get_first_nonspace(parser) != start)
      return nullptr;
    block =
        ledra_parser_add_child(parser, parent, types.front_matter, start + 1);
    if (!block)
      return nullptr;
  }
  ledra_mem *mem = ledra_node_get_mem(block);
  auto *data = static_cast<front_matter_data *>(
      checked_calloc(mem, sizeof(front_matter_data)));
  ledra_strbuf_init(mem, &data->lines, 0);
  data->format = format;
  // Kept whole, in case the document must be parsed again.
  ledra_strbuf_put(&data->lines, input, len);
  ledra_node_set_syntax_extension(block, ext);
  ledra_node_set_opaque(block, data);
  S_consume_rest(parser, input, len);
  return block;
}

// Offered every line that starts no built-in block: nearly all are turned
// down by their first byte alone, before any call.
ledra_node *S_open_block(ledra_syntax_extension *ext, int, ledra_parser *parser,
                         ledra_node *parent, unsigned char *input, int len) {
  if (len < 3 || (input[0] != '-' && input[0] != '+' && input[0] != 0xEF))
    return nullptr;
  return S_open_front_matter(ext, parser, parent, input, len);
}

// Takes every line in until the closing one, and nothing after it.
int S_match_block(ledra_syntax_extension *, ledra_parser *parser,
                  unsigned char *input, int len, ledra_node *container) {
  front_matter_data *data = S_data(container);
  if (!data || data->closed)
    return 0;
  if (S_fence(input, len) == data->format) {
    data->closed = true;
    // The opening line was kept for a second parse, which is not needed.
    const unsigned char *lines = data->lines.bytes;
    const unsigned char *first_end = static_cast<const unsigned char *>(
        memchr(lines, '\n', static_cast<size_t>(data->lines.length)));
    int32_t skip = first_end ? static_cast<int32_t>(first_end - lines) + 1
                             : data->lines.length;
    ledra_node_set_string_content(container,
                                  reinterpret_cast<const char *>(lines + skip));
    ledra_strbuf_free(&data->lines);
  } else {
    ledra_strbuf_put(&data->lines, input, len);
  }
  S_consume_rest(parser, input, len);
  return 1;
}

// A document that ended in its front matter: its lines, all of it, are
// parsed again with the parser's options and extensions but this one.
ledra_node *S_postprocess(ledra_syntax_extension *, ledra_parser *parser,
                          ledra_node *root) {
  ledra_node *first = ledra_node_first_child(root);
  front_matter_data *data = S_data(first);
  if (!data || data->closed)
    return nullptr;
  ledra_parser *again = ledra_parser_new_with_mem(
      ledra_parser_get_options(parser), ledra_node_get_mem(root));
  for (ledra_llist *cell = ledra_parser_get_syntax_extensions(parser); cell;
       cell = cell->next) {
    auto *ext = static_cast<ledra_syntax_extension *>(cell->payload);
    if (!S_is_front_matter_extension(ext))
      ledra_parser_attach_syntax_extension(again, ext);
  }
  ledra_parser_feed(again, reinterpret_cast<const char *>(data->lines.bytes),
                    static_cast<size_t>(data->lines.length));
  ledra_node *doc = ledra_parser_finish(again);
  ledra_parser_free(again);
  ledra_node_free(root);
  return doc;
}

int S_can_contain(ledra_syntax_extension *, ledra_node *, ledra_node_type) {
  return 0;
}

const char *S_type_string(ledra_syntax_extension *, ledra_node *node) {
  return S_is_front_matter(node) ? "front_matter" : "<unknown>";
}

const char *S_format_name(ledra_extensions_front_matter_format format) {
  return format == LEDRA_EXTENSIONS_FRONT_MATTER_TOML ? "toml" : "yaml";
}

void S_xml_attributes(ledra_syntax_extension *, ledra_node *node,
                      ledra_strbuf *xml, int) {
  if (front_matter_data *data = S_data(node))
    xml_attribute(xml, "format", S_format_name(data->format));
}

// Metadata for the site's generator, not text of the page.
void S_render_nothing(ledra_syntax_extension *, ledra_renderer *, ledra_node *,
                      ledra_event_type, int) {}
void S_html_render_nothing(ledra_syntax_extension *, ledra_html_renderer *,
                           ledra_node *, ledra_event_type, int) {}

// The lines as they were, between their fences, on entering (the node
// holds no others, and its exit writes nothing).
void S_commonmark_render(ledra_syntax_extension *, ledra_renderer *renderer,
                         ledra_node *node, ledra_event_type ev, int) {
  front_matter_data *data = S_data(node);
  if (ev != LEDRA_EVENT_ENTER || !data)
    return;
  const char *fence =
      data->format == LEDRA_EXTENSIONS_FRONT_MATTER_TOML ? "+++" : "---";
  renderer->out(renderer, node, fence, 0, LEDRA_ESCAPE_LITERAL);
  renderer->cr(renderer);
  const char *text = ledra_node_get_string_content(node);
  if (*text) {
    renderer->out(renderer, node, text, 0, LEDRA_ESCAPE_LITERAL);
    renderer->cr(renderer);
  }
  renderer->out(renderer, node, fence, 0, LEDRA_ESCAPE_LITERAL);
  renderer->blankline(renderer);
}

} // namespace

ledra_syntax_extension *create_front_matter_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("front_matter");
  ledra_syntax_extension_set_private(ext, &S_front_matter_mark, nullptr);
  ledra_syntax_extension_set_open_block_func(ext, S_open_block);
  ledra_syntax_extension_set_match_block_func(ext, S_match_block);
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  ledra_syntax_extension_set_xml_attributes_func(ext, S_xml_attributes);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render_nothing);
  ledra_syntax_extension_set_commonmark_render_func(ext, S_commonmark_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_render_nothing);
  ledra_syntax_extension_set_man_render_func(ext, S_render_nothing);
  ledra_syntax_extension_set_plaintext_render_func(ext, S_render_nothing);
  ledra_syntax_extension_set_opaque_free_func(ext, S_free_data);
  return ext;
}

} // namespace ledra::extensions

using namespace ledra::extensions;

const char *ledra_extensions_front_matter_get_text(ledra_node *node) {
  front_matter_data *data = S_data(node);
  return data && data->closed ? ledra_node_get_string_content(node) : nullptr;
}

ledra_extensions_front_matter_format
ledra_extensions_front_matter_get_format(ledra_node *node) {
  front_matter_data *data = S_data(node);
  return data ? data->format : LEDRA_EXTENSIONS_FRONT_MATTER_NONE;
}
