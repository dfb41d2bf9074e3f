// The executable's own resources (menus, command tables, filter lists, the
// theme), built into it as byte arrays and found through "resource" Urls
// with an empty host: "resource:///commands.xml". Names are paths relative
// to the resources' root, compared without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

struct ResourceRecord {
  const char* name;     // UTF-8, "/" between folders
  const uint8_t* data;  // lives as long as the program
  uint64_t size;
};
static_assert(sizeof(ResourceRecord) == 24);
static_assert(offsetof(ResourceRecord, size) == 16);

}  // namespace QEL

// Adds the records (kept, not copied) to the executable's resources; a name
// that is there already is replaced. A name that could leave the resources'
// root (absolute, or with an empty, "." or ".." step) is refused and
// reported on the debug output. Called from the generated source's static
// initialiser, before main.
QEL_EXPORT void QELRegisterResources(const QEL::ResourceRecord* records, int count);
