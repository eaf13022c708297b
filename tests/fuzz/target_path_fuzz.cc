// Fuzzes the join of a registry value (any bytes) and a file name into a
// bounded path buffer: nothing may be written past the buffer, a joined
// path always ends within it, and a fitting path is the value, at most one
// separator and the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "updater/target_path.h"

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
  if (!joined) {
    if (length != 0) abort();
    return 0;
  }
  const size_t directoryLength = std::strlen(directory.data());
  if (std::memcmp(path.data(), directory.data(), directoryLength) != 0) abort();
  const size_t rest = length - directoryLength;
  const size_t nameLength = std::strlen(name);
  if (rest != nameLength && rest != nameLength + 1) abort();
  if (std::strcmp(path.data() + length - nameLength, name) != 0) abort();
  return 0;
}
