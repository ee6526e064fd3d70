// The library's default allocator record, for code that wants the record
// itself rather than going through ledra_get_default_mem_allocator().
#ifndef LEDRA_MEM_H
#define LEDRA_MEM_H

#include "ledra.h"

extern ledra_mem LEDRA_DEFAULT_MEM_ALLOCATOR;

#endif
