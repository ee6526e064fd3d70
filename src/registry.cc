// The process-wide registry of syntax extensions that plug-ins made
// available: filled by successful registrations, searched by name, and
// released as a whole.  It is a plain list without a lock; callers register
// at start-up and release after the last parse.
#include <string.h>

#include "ledra_mem.h"
#include "plugin.h"
#include "syntax_extension.h"

// Cells with the default allocator, in registration order.
static constinit ledra_llist *S_registry = nullptr;

bool ledra_registry_contains(const ledra_syntax_extension *extension) {
  for (ledra_llist *cell = S_registry; cell; cell = cell->next)
    if (cell->payload == extension)
      return true;
  return false;
}

void ledra_register_plugin(ledra_plugin_init_func reg_fn) {
  if (!reg_fn)
    return;
  ledra_plugin *plugin = ledra_plugin_new();
  if (reg_fn(plugin)) {
    ledra_llist *extensions = ledra_plugin_steal_syntax_extensions(plugin);
    for (ledra_llist *cell = extensions; cell; cell = cell->next)
      S_registry = ledra_llist_append(&LEDRA_DEFAULT_MEM_ALLOCATOR, S_registry,
                                      cell->payload);
    ledra_llist_free(&LEDRA_DEFAULT_MEM_ALLOCATOR, extensions);
  }
  // After a failure this frees every extension the function registered.
  ledra_plugin_free(plugin);
}

void ledra_release_plugins() {
  ledra_plugin_free_extensions(S_registry);
  S_registry = nullptr;
}

ledra_llist *ledra_list_syntax_extensions(ledra_mem *mem) {
  ledra_llist *list = nullptr;
  for (ledra_llist *cell = S_registry; cell; cell = cell->next)
    list = ledra_llist_append(mem, list, cell->payload);
  return list;
}

ledra_syntax_extension *ledra_find_syntax_extension(const char *name) {
  if (!name)
    return nullptr;
  for (ledra_syntax_extension *ext : ledra::extensions(S_registry))
    if (strcmp(ext->name, name) == 0)
      return ext;
  return nullptr;
}
