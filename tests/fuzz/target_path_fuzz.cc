// Fuzzes the join of a registry value (any bytes) and a file name into a
// bounded path buffer, against the join stated here on its own: read in
// code page 932 (our layer's), a directory ending in a lead byte alone is
// refused; otherwise the path is the directory, then one '\' exactly when
// the name does not start with one and the directory is not empty and its
// last character is not '\' (a trail byte 0x5C, as in ソ = 0x83 0x5C, is
// part of its character), then the name. It is refused, empty, exactly
// when it would not fit with its terminator; nothing is written past the
// buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/code_page.h"
#include "updater/target_path.h"

namespace {

enum class Last { None, Backslash, Other, LoneLeadByte };

// The directory's last character, walking it character by character.
Last LastCharacter(const std::string& directory) {
  Last last = Last::None;
  for (size_t i = 0; i < directory.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(directory[i]);
    if (testing_support::IsLeadByte(byte)) {
      if (i + 1 == directory.size()) return Last::LoneLeadByte;
      ++i;
      last = Last::Other;
    } else {
      last = byte == '\\' ? Last::Backslash : Last::Other;
    }
  }
  return last;
}

[[noreturn]] void Breach(const char* what, const std::string& directory, const char* name,
                         const char* got) {
  std::fprintf(stderr, "%s: directory [", what);
  for (unsigned char c : directory) std::fprintf(stderr, "%02x", c);
  std::fprintf(stderr, "] name [%s] got [%s]\n", name, got);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int pathSize = 1 + data[0] % 64;
  const char* names[] = {"PLOVIK.vqs", "\\Brisel2.dll", "\\Ostrel14.dll"};
  const char* name = names[data[1] % 3];
  std::vector<char> directory(data + 2, data + size);
  directory.push_back('\0');
  const std::string text(directory.data());
  // Exactly pathSize bytes on the heap, so that AddressSanitizer sees any overrun.
  std::vector<char> path(static_cast<size_t>(pathSize), '\x7F');
  const bool joined = BuildTargetPath(directory.data(), name, path.data(), pathSize);
  if (strnlen(path.data(), path.size()) == path.size()) {
    Breach("no terminator within the buffer", text, name, "");
  }

  const Last last = LastCharacter(text);
  const bool separator = name[0] != '\\' && last == Last::Other;
  const std::string expected = text + (separator ? "\\" : "") + name;
  const bool fits = expected.size() < static_cast<size_t>(pathSize);
  if (last == Last::LoneLeadByte || !fits) {
    if (joined || path[0] != '\0') Breach("joined, but should be refused", text, name, path.data());
    return 0;
  }
  if (!joined) Breach("refused, but should be joined", text, name, path.data());
  if (expected != path.data())
    Breach(("expected [" + expected + "]").c_str(), text, name, path.data());
  return 0;
}
