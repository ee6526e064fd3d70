// The C++ side of the consumer tests: both public headers compile as C++
// under the strict warning set, and the interface is usable from C++ code.
#include <cstring>
#include <memory>
#include <string>

#include <ledra.h>
#include <ledra_extension.h>

namespace {
struct node_deleter {
  void operator()(ledra_node *node) const { ledra_node_free(node); }
};
} // namespace

int main() {
  const std::string md = "A [link](https://example.org \"t\")\n";
  std::unique_ptr<ledra_node, node_deleter> doc(
      ledra_parse_document(md.data(), md.size(), LEDRA_OPT_SAFE));
  ledra_node *para = ledra_node_first_child(doc.get());
  ledra_node *link = ledra_node_last_child(para);
  if (ledra_node_get_type(link) != LEDRA_NODE_LINK ||
      std::strcmp(ledra_node_get_url(link), "https://example.org") != 0)
    return 1;
  char *xml = ledra_render_xml(doc.get(), LEDRA_OPT_DEFAULT);
  const bool ok = std::strstr(xml, "<link destination=") != nullptr;
  ledra_get_default_mem_allocator()->free(xml);
  return ok ? 0 : 1;
}
