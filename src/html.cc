// HTML writer: one iterator walk over the tree appends the HTML of each
// node to a single buffer.  Nodes of an extension with an HTML hook are
// written by that hook; raw HTML passes through the extensions' filters,
// or is replaced by a comment in safe mode.
#include <stdio.h>
#include <string.h>

#include "buffer.h"
#include "html.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "scanners.h"
#include "syntax_extension.h"

namespace {

// Inline, so that the length of each literal tag is known at compile time.
inline void S_puts(ledra_strbuf *html, const char *s) {
  ledra_strbuf_append(html, reinterpret_cast<const unsigned char *>(s),
                      static_cast<int32_t>(strlen(s)));
}

// The opening tag of node's element: open (the "<" and the name), the
// source position when asked for, then close (the ">" and what follows).
inline void S_tag(ledra_strbuf *html, ledra_node *node, int options,
                  const char *open, const char *close) {
  // The source position must come between the name and the ">", so callers pass the tag in two
  // pieces. close need not end the tag: S_put_code_block passes an attribute opened up to its
  // quote and writes the value itself afterwards. For headings open is just the level digit, as
  // "<h" is already out.
  S_puts(html, open);
  ledra_html_render_sourcepos(node, html, options);
  S_puts(html, close);
}

// Goes by the chunk's length rather than a terminator and escapes nothing, so it suits only text
// that is already HTML.
void S_put_chunk(ledra_strbuf *html, const ledra_chunk &c) {
  ledra_strbuf_append(html, c.bytes, c.length);
}

// The final 0 selects the content mode of houdini_escape_html0, which leaves "'" and "/"
// unchanged. That is enough here because the attributes filled through this function are written
// in double quotes, and the double quote is escaped in both modes.
void S_escape(ledra_strbuf *html, const unsigned char *bytes, int32_t len) {
  houdini_escape_html0(html, bytes, len, 0);
}

void S_escape_chunk(ledra_strbuf *html, const ledra_chunk &c) {
  S_escape(html, c.bytes, c.length);
}

// Writes the link at most once per note and tells the caller whether it did. footnote_ix rises
// when a definition is entered, and written_footnote_ix catches up here. For note 2 the counters
// stand at 2 and 1: its last paragraph writes the link and makes them equal, so the call at the
// end of the definition returns false. A note that ends in a code block gets its link from that
// second call instead.
bool S_put_footnote_backref(ledra_html_renderer *renderer, ledra_strbuf *html) {
  if (renderer->written_footnote_ix >= renderer->footnote_ix)
    return false;
  renderer->written_footnote_ix = renderer->footnote_ix;
  char n[32];
  snprintf(n, sizeof(n), "%d", static_cast<int>(renderer->footnote_ix));
  S_puts(html, "<a href=\"#fnref");
  S_puts(html, n);
  S_puts(html, "\" class=\"footnote-backref\">\xE2\x86\xA9</a>");
  return true;
}

// In safe mode a URL with a scheme that can run code or smuggle a document
// is dropped, leaving the attribute empty.
void S_put_url(ledra_strbuf *html, ledra_chunk *url, int options) {
  if ((options & LEDRA_OPT_SAFE) && url->length > 0 &&
      ledra::_scan_at(&ledra::_scan_dangerous_url, url, 0) != 0)
    return;
  // The escaping keeps the URL inside its quotes: a double quote becomes "%22" and "&" becomes
  // "&amp;".
  houdini_escape_href(html, url->bytes, url->length);
}

// Starts by closing the quote of the attribute before it and leaves its own quote open, so the
// caller's closing text ends whichever attribute came last. With no title nothing is written, and
// that same closing text ends the href or alt value.
void S_put_title(ledra_strbuf *html, const ledra_chunk &title) {
  if (title.length <= 0)
    return;
  S_puts(html, "\" title=\"");
  S_escape_chunk(html, title);
}

// Returns whether some filter refuses the raw HTML starting at tag.
bool S_filtered_out(ledra_html_renderer *renderer, const unsigned char *tag,
                    size_t len) {
  for (ledra_syntax_extension *ext :
       ledra::extensions(renderer->filter_extensions)) {
    // The hook is called without a null check because ledra_render_html_with_mem puts only
    // extensions that have one into this list.
    if (!ext->html_filter_func(ext, tag, len))
      return true;
  }
  return false;
}

// Raw HTML through the filters.  Each "<" is offered to them together with
// everything after it, and a refused one is written as "&lt;": a tag can
// hide behind another "<" of the same raw HTML (inside a processing
// instruction, a CDATA section or a liberal tag, «<?><script>?>»), which a
// browser reads as markup of its own.
void S_put_filtered(ledra_html_renderer *renderer, const ledra_chunk &lit) {
  // For "a<b<c" the loop writes "a", offers "<b<c", writes "b", offers "<c", and leaves "c" for
  // the copy after the loop.
  ledra_strbuf *html = renderer->html;
  int32_t pos = 0;
  while (pos < lit.length) {
    const void *found =
        memchr(lit.bytes + pos, '<', static_cast<size_t>(lit.length - pos));
    if (!found)
      break;
    const auto *lt = static_cast<const unsigned char *>(found);
    const int32_t at = static_cast<int32_t>(lt - lit.bytes);
    ledra_strbuf_append(html, lit.bytes + pos, at - pos);
    if (S_filtered_out(renderer, lt, static_cast<size_t>(lit.length - at)))
      S_puts(html, "&lt;");
    else
      ledra_strbuf_append_byte(html, '<');
    // Only the "<" itself is passed over, not the tag it opens, so the next search still finds a
    // "<" inside that tag.
    pos = at + 1;
  }
  if (pos < lit.length)
    ledra_strbuf_append(html, lit.bytes + pos, lit.length - pos);
}

void S_put_raw_html(ledra_html_renderer *renderer, ledra_node *node,
                    int options) {
  const ledra_chunk &lit = node->variant.literal;
  // Safe mode is tested first, so the filters are not consulted for HTML that is dropped anyway.
  // Without filters the literal is copied in one piece.
  if (options & LEDRA_OPT_SAFE)
    S_puts(renderer->html, "<!-- raw HTML omitted -->");
  else if (!renderer->filter_extensions)
    S_put_chunk(renderer->html, lit);
  else
    S_put_filtered(renderer, lit);
}

void S_put_html_block(ledra_html_renderer *renderer, ledra_node *node,
                      int options) {
  ledra_html_render_cr(renderer->html);
  S_put_raw_html(renderer, node, options);
  ledra_html_render_cr(renderer->html);
}

void S_put_code_block(ledra_strbuf *html, ledra_node *node, int options) {
  const ledra_code &code = node->variant.code;
  ledra_html_render_cr(html);
  if (code.fence_info.length <= 0) {
    S_tag(html, node, options, "<pre", "><code>");
  } else {
    // The language is the first word of the info string: for "ruby startline=3" the loop stops at
    // 4 and only "ruby" is written.
    int32_t lang = 0;
    while (lang < code.fence_info.length &&
           !ledra::is_space(static_cast<char>(code.fence_info.bytes[lang])))
      ++lang;
    if (options & LEDRA_OPT_PRE_LANG) {
      S_tag(html, node, options, "<pre", " lang=\"");
      S_escape(html, code.fence_info.bytes, lang);
      S_puts(html, "\"><code>");
    } else {
      S_tag(html, node, options, "<pre", "><code class=\"language-");
      S_escape(html, code.fence_info.bytes, lang);
      S_puts(html, "\">");
    }
  }
  S_escape_chunk(html, code.literal);
  S_puts(html, "</code></pre>\n");
}

// Paragraphs directly inside the items of a tight list are written without
// their <p> element.
bool S_in_tight_list(ledra_node *node) {
  // The chain is paragraph, item, list. A paragraph in a block quote inside a tight item has the
  // item as its grandparent and so keeps its element. A node with no parent or grandparent counts
  // as not tight.
  ledra_node *parent = node->parent;
  ledra_node *grandparent = parent ? parent->parent : nullptr;
  return grandparent && grandparent->type == LEDRA_NODE_LIST &&
         grandparent->variant.list.tight;
}

void S_put_paragraph(ledra_html_renderer *renderer, ledra_node *node,
                     bool entering, int options) {
  ledra_strbuf *html = renderer->html;
  // Taken on both events, so neither the start nor the end tag is written and the output stays
  // balanced.
  if (S_in_tight_list(node))
    return;
  if (entering) {
    ledra_html_render_cr(html);
    S_tag(html, node, options, "<p", ">");
    return;
  }
  // The back-reference of a footnote goes inside its last paragraph.
  if (node->parent && node->parent->type == LEDRA_NODE_FOOTNOTE_DEFINITION &&
      !node->next) {
    ledra_strbuf_append_byte(html, ' ');
    S_put_footnote_backref(renderer, html);
  }
  S_puts(html, "</p>\n");
}

void S_put_list(ledra_strbuf *html, ledra_node *node, bool entering,
                int options) {
  const ledra_list &list = node->variant.list;
  const bool bullet = list.list_type == LEDRA_BULLET_LIST;
  if (!entering) {
    S_puts(html, bullet ? "</ul>\n" : "</ol>\n");
    return;
  }
  ledra_html_render_cr(html);
  if (bullet) {
    S_puts(html, "<ul");
  } else if (list.start == 1) {
    // A list that starts at 1 needs no start attribute, since that is the HTML default.
    S_puts(html, "<ol");
  } else {
    char buffer[100];
    snprintf(buffer, sizeof(buffer), "<ol start=\"%d\"", list.start);
    S_puts(html, buffer);
  }
  ledra_html_render_sourcepos(node, html, options);
  S_puts(html, ">\n");
}

// Inside an image only the plain text of the description is written, as
// the value of the alt attribute.
void S_put_alt_text(ledra_strbuf *html, ledra_node *node) {
  // Container nodes fall to the default and add nothing, but the walk still visits their children,
  // so the text inside an emphasis or a nested image reaches the alt value. Inline HTML is escaped
  // like text here, without filters or the safe mode comment.
  switch (node->type) {
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
    S_escape_chunk(html, node->variant.literal);
    break;
  case LEDRA_NODE_SOFTBREAK:
  case LEDRA_NODE_LINEBREAK:
    ledra_strbuf_append_byte(html, ' ');
    break;
  default:
    break;
  }
}

// Writes what one event contributes. Code blocks, HTML blocks, breaks and text are written whole
// without a look at ev, which relies on the walk giving a single event for each of them;
// containers write their start or end tag according to entering.
void S_render_node(ledra_html_renderer *renderer, ledra_node *node,
                   ledra_event_type ev, int options) {
  ledra_strbuf *html = renderer->html;
  const bool entering = ev == LEDRA_EVENT_ENTER;

  // plain holds the image whose description is being written. Meeting that node again means its
  // exit event, so the field is cleared and control goes on to the image case, which finishes the
  // tag. This test must come before the next one, which would swallow the exit and leave the rest
  // of the document as plain text.
  if (renderer->plain == node) {
    renderer->plain = nullptr;
  } else if (renderer->plain) {
    if (entering)
      S_put_alt_text(html, node);
    return;
  }

  // The hook replaces the switch for both events of the node. Nodes inside an image have returned
  // above, so their hooks are not called.
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->html_render_func) {
    ext->html_render_func(ext, renderer, node, ev, options);
    return;
  }

  switch (node->type) {
  case LEDRA_NODE_DOCUMENT:
    break;
  case LEDRA_NODE_BLOCK_QUOTE:
    ledra_html_render_cr(html);
    if (entering) {
      S_tag(html, node, options, "<blockquote", ">\n");
    } else {
      S_puts(html, "</blockquote>\n");
    }
    break;
  case LEDRA_NODE_LIST:
    S_put_list(html, node, entering, options);
    break;
  case LEDRA_NODE_ITEM:
    if (entering) {
      // No newline follows the tag, so the text of a tight item stands on the same line as its
      // "<li>".
      ledra_html_render_cr(html);
      S_tag(html, node, options, "<li", ">");
    } else {
      S_puts(html, "</li>\n");
    }
    break;
  case LEDRA_NODE_CODE_BLOCK:
    S_put_code_block(html, node, options);
    break;
  case LEDRA_NODE_HTML_BLOCK:
    S_put_html_block(renderer, node, options);
    break;
  case LEDRA_NODE_CUSTOM_BLOCK:
    ledra_html_render_cr(html);
    // Both texts are copied as given, in every mode, so they have to be finished HTML.
    S_put_chunk(html, entering ? node->variant.custom.on_enter
                               : node->variant.custom.on_exit);
    ledra_html_render_cr(html);
    break;
  case LEDRA_NODE_PARAGRAPH:
    S_put_paragraph(renderer, node, entering, options);
    break;
  case LEDRA_NODE_HEADING: {
    // One digit is all this holds, so the level must be from 1 to 9; level 2 gives "<h2".
    const char level[2] = {static_cast<char>('0' + node->variant.heading.level),
                           0};
    if (entering) {
      ledra_html_render_cr(html);
      S_puts(html, "<h");
      S_tag(html, node, options, level, ">");
    } else {
      S_puts(html, "</h");
      S_puts(html, level);
      S_puts(html, ">\n");
    }
    break;
  }
  case LEDRA_NODE_THEMATIC_BREAK:
    ledra_html_render_cr(html);
    S_tag(html, node, options, "<hr", " />\n");
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    if (entering) {
      // A zero count means no definition has been met, so the section opens once, before the
      // first. It is closed only after the whole walk, which fits definitions standing at the end
      // of the document, where ledra::footnote_pass puts them.
      if (renderer->footnote_ix == 0)
        S_puts(html, "<section class=\"footnotes\">\n<ol>\n");
      // The number is counted, not read from the node. It agrees with the references because the
      // pass appends the definitions in number order. It must rise before any content of the note
      // is written, or S_put_footnote_backref would see nothing to do.
      ++renderer->footnote_ix;
      char buffer[64];
      snprintf(buffer, sizeof(buffer), "<li id=\"fn%d\">\n",
               static_cast<int>(renderer->footnote_ix));
      S_puts(html, buffer);
    } else {
      if (S_put_footnote_backref(renderer, html))
        ledra_strbuf_append_byte(html, '\n');
      S_puts(html, "</li>\n");
    }
    break;
  case LEDRA_NODE_TEXT:
    S_escape_chunk(html, node->variant.literal);
    break;
  case LEDRA_NODE_SOFTBREAK:
    // Hard breaks win when both options are set.
    if (options & LEDRA_OPT_HARDBREAKS)
      S_puts(html, "<br />\n");
    else if (options & LEDRA_OPT_NOBREAKS)
      ledra_strbuf_append_byte(html, ' ');
    else
      ledra_strbuf_append_byte(html, '\n');
    break;
  case LEDRA_NODE_LINEBREAK:
    S_puts(html, "<br />\n");
    break;
  case LEDRA_NODE_CODE:
    S_puts(html, "<code>");
    S_escape_chunk(html, node->variant.literal);
    S_puts(html, "</code>");
    break;
  case LEDRA_NODE_HTML_INLINE:
    S_put_raw_html(renderer, node, options);
    break;
  case LEDRA_NODE_CUSTOM_INLINE:
    S_put_chunk(html, entering ? node->variant.custom.on_enter
                               : node->variant.custom.on_exit);
    break;
  case LEDRA_NODE_EMPH:
    S_puts(html, entering ? "<em>" : "</em>");
    break;
  case LEDRA_NODE_STRONG:
    S_puts(html, entering ? "<strong>" : "</strong>");
    break;
  case LEDRA_NODE_LINK:
    if (entering) {
      S_puts(html, "<a href=\"");
      S_put_url(html, &node->variant.link.url, options);
      S_put_title(html, node->variant.link.title);
      S_puts(html, "\">");
    } else {
      S_puts(html, "</a>");
    }
    break;
  case LEDRA_NODE_IMAGE:
    if (entering) {
      S_puts(html, "<img src=\"");
      S_put_url(html, &node->variant.link.url, options);
      S_puts(html, "\" alt=\"");
      // The tag is left open inside the alt value, and until this node's exit event every node
      // goes to S_put_alt_text.
      renderer->plain = node;
    } else {
      // A description "x" with title "T" ends as alt="x" title="T" /> and without a title as
      // alt="x" />.
      S_put_title(html, node->variant.link.title);
      S_puts(html, "\" />");
    }
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering) {
      // The literal is the footnote's number after parsing, but a caller
      // may have set any text: it is escaped like every attribute.
      const ledra_chunk &lit = node->variant.literal;
      // The fragment is part of a URL and is escaped as one, while the id and the visible text are
      // escaped as HTML. Digits pass through both unchanged, so reference 2 points at the "fn2"
      // written for its definition, and the back-reference points at "fnref2".
      S_puts(html, "<sup class=\"footnote-ref\"><a href=\"#fn");
      houdini_escape_href(html, lit.bytes, lit.length);
      S_puts(html, "\" id=\"fnref");
      S_escape_chunk(html, lit);
      S_puts(html, "\">[");
      S_escape_chunk(html, lit);
      S_puts(html, "]</a></sup>");
    }
    break;
  default:
    break;
  }
}

} // namespace

void ledra_html_render_cr(ledra_strbuf *html) {
  // Adds a newline only where the output is not already at the start of a line, so neighbouring
  // blocks can both call it without making a blank line. The length test keeps an empty buffer
  // from being read before its start.
  if (html->length > 0 && html->bytes[html->length - 1] != '\n')
    ledra_strbuf_append_byte(html, '\n');
}

void ledra_html_render_sourcepos(ledra_node *node, ledra_strbuf *html,
                                 int options) {
  if (options & LEDRA_OPT_SOURCEPOS)
    ledra_render_sourcepos(html, node, "data-sourcepos");
}

// The open image and the footnote counts live in renderer between calls, so a caller must pass the
// same renderer for the whole walk and give events in document order, with the exit of each image
// it enters.
void ledra::html_render_event(ledra_html_renderer *renderer, ledra_node *node,
                              ledra_event_type ev, int options) {
  S_render_node(renderer, node, ev, options);
}

void ledra::html_render_subtree(ledra_html_renderer *renderer, ledra_node *root,
                                int options) {
  // The iterator's walk, without its allocation and calls.
  ledra_node *node = root;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (node) {
    // The current node and event are copied because walk_next overwrites both. Stepping on before
    // rendering also means that the next position is already settled when a hook runs.
    ledra_node *here = node;
    const ledra_event_type here_ev = ev;
    ledra::walk_next(root, node, ev);
    S_render_node(renderer, here, here_ev, options);
  }
}

char *ledra_render_html_with_mem(ledra_node *root, int options,
                                 ledra_llist *extensions, ledra_mem *mem) {
  ledra_strbuf html = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra::output_guard guard(&html);
  // The zero counts and null pointers matter: no note seen yet, no image open, and no filters.
  ledra_html_renderer renderer = {&html, nullptr, nullptr, 0, 0, nullptr};

  // Only extensions with a filter are collected. If there are none the list stays null, and
  // S_put_raw_html takes its direct path.
  for (ledra_syntax_extension *ext : ledra::extensions(extensions)) {
    if (ext && ext->html_filter_func)
      renderer.filter_extensions =
          ledra_llist_append(mem, renderer.filter_extensions, ext);
  }

  ledra::html_render_subtree(&renderer, root, options);
  // Closes the section opened at the first definition; a document without notes has a count of 0
  // and gets neither part.
  if (renderer.footnote_ix)
    S_puts(&html, "</ol>\n</section>\n");

  // Freed only after the walk, since S_filtered_out reads the list for each "<" in raw HTML.
  ledra_llist_free(mem, renderer.filter_extensions);
  return guard.take();
}

char *ledra_render_html(ledra_node *root, int options,
                        ledra_llist *extensions) {
  return ledra_render_html_with_mem(root, options, extensions,
                                    ledra_render_mem(root));
}
