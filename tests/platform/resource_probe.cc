// Prints what our layer finds in a PE image, for resources_pefile_test.py:
//   resource_probe <image> <type> <name>...
// Each type and name is "#<id>" or a name, passed to FindResourceA as they
// are. One line per pair: "<size> <FNV-1a 64 of the bytes, hex>", or
// "none". Exit 2 when the image is refused, with the reason.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/resource_image.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
  std::string problem;
  if (argc < 2 || argc % 2 != 0 || !platform::UseResourceImage(argv[1], &problem)) {
    std::fprintf(stderr, "resource_probe: %s: %s\n", argc < 2 ? "" : argv[1],
                 argc % 2 != 0 ? "pairs of type and name expected" : problem.c_str());
    return 2;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    HRSRC found = FindResourceA(nullptr, argv[i + 1], argv[i]);
    if (!found) {
      std::printf("none\n");
      continue;
    }
    const DWORD size = SizeofResource(nullptr, found);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    uint64_t hash = 0xcbf29ce484222325u;
    for (DWORD b = 0; b < size; ++b) hash = (hash ^ bytes[b]) * 0x100000001b3u;
    std::printf("%u %016" PRIx64 "\n", static_cast<unsigned>(size), hash);
  }
  platform::ForgetResourceImage();
  return 0;
}
