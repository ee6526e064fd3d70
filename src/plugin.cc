// Plug-in records: the short-lived holder of the extensions that one
// registration function makes, until the registry takes them (or, when the
// registration fails, frees them).
#include "plugin.h"
#include "ledra_mem.h"
#include "syntax_extension.h"

ledra_plugin *ledra_plugin_new() {
  return static_cast<ledra_plugin *>(
      LEDRA_DEFAULT_MEM_ALLOCATOR.calloc(1, sizeof(ledra_plugin)));
}

static void S_free_extension(ledra_mem *mem, void *extension) {
  ledra_syntax_extension_free(mem,
                              static_cast<ledra_syntax_extension *>(extension));
}

void ledra_plugin_free_extensions(ledra_llist *extensions) {
  ledra_llist_free_full(&LEDRA_DEFAULT_MEM_ALLOCATOR, extensions,
                        S_free_extension);
}

void ledra_plugin_free(ledra_plugin *plugin) {
  ledra_plugin_free_extensions(plugin->extensions);
  LEDRA_DEFAULT_MEM_ALLOCATOR.free(plugin);
}

ledra_llist *ledra_plugin_steal_syntax_extensions(ledra_plugin *plugin) {
  ledra_llist *extensions = plugin->extensions;
  plugin->extensions = nullptr;
  return extensions;
}

// The plug-in frees what it holds when the registration fails, and the
// registry frees what it holds on release: an extension held twice, or
// held by both, would be freed twice.
int ledra_plugin_register_syntax_extension(ledra_plugin *plugin,
                                           ledra_syntax_extension *extension) {
  if (!plugin || !extension || ledra_registry_contains(extension))
    return 0;
  for (ledra_llist *cell = plugin->extensions; cell; cell = cell->next)
    if (cell->payload == extension)
      return 0;
  plugin->extensions = ledra_llist_append(&LEDRA_DEFAULT_MEM_ALLOCATOR,
                                          plugin->extensions, extension);
  return 1;
}
