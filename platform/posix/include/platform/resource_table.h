// Resources carried inside a POSIX executable. Each program links one table
// (generated at build time, the bytes embedded with the assembler) and the
// layer's FindResourceA searches it by type and name, as Windows searches a
// module's resource section.
#pragma once

#include <cstdint>

namespace platform {

struct EmbeddedResource {
  const char* type;   // upper-case type name, or null when typeId is used
  uint16_t typeId;    // numeric type, used when type is null
  const char* name;   // upper-case name, or null when nameId is used
  uint16_t nameId;    // numeric name, used when name is null
  uint16_t language;  // e.g. 1041
  const unsigned char* data;
  uint32_t size;
};

}  // namespace platform

// Provided by each program; terminated by an entry whose data is null and
// whose size is 0 and whose type, typeId, name and nameId are all zero.
extern "C" const platform::EmbeddedResource g_embeddedResources[];
