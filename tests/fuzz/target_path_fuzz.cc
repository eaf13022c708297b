// Fuzzes the join of a registry value (any bytes) and a file name into a
// bounded path buffer: nothing may be written past the buffer, a joined
// path always ends within it, a fitting path is the value, at most one
// separator and the name, and a value is refused, when its path would fit,
// exactly when it ends in a lead byte of code page 932 (our layer's) alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "updater/target_path.h"

namespace {
// Code page 932's lead bytes (81-9F, E0-FC), each taking the byte after it.
bool EndsInALoneLeadByte(const char* text) {
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != 0; ++at) {
    const bool lead = (*at >= 0x81 && *at <= 0x9F) || (*at >= 0xE0 && *at <= 0xFC);
    if (lead && *++at == 0) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int pathSize = 1 + data[0] % 64;
  const char* names[] = {"PLOVIK.vqs", "\\Brisel2.dll", "\\Ostrel14.dll"};
  const char* name = names[data[1] % 3];
  std::vector<char> directory(data + 2, data + size);
  directory.push_back('\0');
  // Exactly pathSize bytes on the heap, so that AddressSanitizer sees any overrun.
  std::vector<char> path(static_cast<size_t>(pathSize));
  const bool joined = BuildTargetPath(directory.data(), name, path.data(), pathSize);
  const size_t length = strnlen(path.data(), path.size());
  if (length == path.size()) abort();  // no terminator within the buffer
  const size_t directoryLength = std::strlen(directory.data());
  if (!joined) {
    if (length != 0) abort();
    const size_t longest = directoryLength + 1 + std::strlen(name);
    if (longest < static_cast<size_t>(pathSize) && !EndsInALoneLeadByte(directory.data())) {
      abort();
    }
    return 0;
  }
  if (EndsInALoneLeadByte(directory.data())) abort();
  if (std::memcmp(path.data(), directory.data(), directoryLength) != 0) abort();
  const size_t rest = length - directoryLength;
  const size_t nameLength = std::strlen(name);
  if (rest != nameLength && rest != nameLength + 1) abort();
  if (std::strcmp(path.data() + length - nameLength, name) != 0) abort();
  return 0;
}
