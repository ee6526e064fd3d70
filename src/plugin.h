// The plug-in record that a registration function fills, and what the
// registry does with it.
#ifndef LEDRA_PLUGIN_H
#define LEDRA_PLUGIN_H

#include "ledra.h"
#include "ledra_extension.h"

struct ledra_plugin {
  ledra_llist *extensions; // registered so far, in order; owned
};

// An empty plug-in, allocated with the default allocator.
ledra_plugin *ledra_plugin_new();
// Frees the extensions still in the plug-in, then the record.
void ledra_plugin_free(ledra_plugin *plugin);
// Hands over the plug-in's extensions (cells included) and leaves it empty.
ledra_llist *ledra_plugin_steal_syntax_extensions(ledra_plugin *plugin);

// Frees a list of extensions, the extensions with it (default allocator).
void ledra_plugin_free_extensions(ledra_llist *extensions);

// Whether the registry already holds this very extension.
bool ledra_registry_contains(const ledra_syntax_extension *extension);

#endif
