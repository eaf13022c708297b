// Fuzzes the layer's reader of a PE image's resource directory with any
// bytes as the file. The reader must never read outside them, and once it
// accepts an image, every lookup must end at one of the data entries it
// checked, naming bytes that lie inside the file. The keys looked up are
// the payloads', the package's and the tests' own, and two taken from the
// input's last bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/resource_directory.h"

namespace {

using platform::internal::ResourceDirectory;
using platform::internal::ResourceKey;
using platform::internal::ResourceSpan;

ResourceKey Id(uint16_t id) { return {true, id, u""}; }
ResourceKey Name(const char16_t* name) { return {false, 0, name}; }

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResourceDirectory directory;
  std::string problem;
  const bool accepted = directory.Check(data, size, &problem);
  Require(accepted == problem.empty());
  // The same bytes, the same answer.
  ResourceDirectory again;
  std::string second;
  Require(again.Check(data, size, &second) == accepted && second == problem);
  if (!accepted) return 0;
  const uint16_t tail = size >= 2 ? static_cast<uint16_t>(data[size - 2] | data[size - 1] << 8) : 0;
  const std::vector<std::pair<ResourceKey, ResourceKey>> lookups = {
      {Name(u"BIN_VQS"), Id(102)},
      {Name(u"BIN_DLL1"), Id(103)},
      {Name(u"BIN_DLL2"), Id(104)},
      {Id(14), Id(101)},
      {Id(3), Id(1)},
      {Id(16), Id(1)},
      {Id(10), Id(101)},
      {Name(u"PATCH"), Name(u"FIRST")},
      {Name(u"PATCH"), Id(102)},
      {Id(tail), Id(tail)},
      {Name(u"TINY"), Id(tail)},
  };
  const uint16_t languages[] = {0x0000, 0x0411, 0x0011, 0x0409, tail};
  for (const auto& [type, name] : lookups) {
    for (size_t count = 0; count <= 5; count += 5) {
      uint64_t entry;
      if (!directory.Find(type, name, languages, count, &entry)) continue;
      Require(directory.IsDataEntry(entry));
      const ResourceSpan span = directory.SpanOf(entry);
      Require(span.offset <= size && span.size <= size - span.offset);
      if (span.size > 0) {
        // Touch the first and last byte: the sanitizer sees any overrun.
        volatile uint8_t sink = data[span.offset] ^ data[span.offset + span.size - 1];
        (void)sink;
      }
    }
  }
  return 0;
}
