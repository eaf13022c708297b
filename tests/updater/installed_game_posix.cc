// Our layer: drive C: is the scratch directory (PLOVIK_DRIVE_C) and the
// current user's registry a regedit file in it (PLOVIK_REGISTRY).
#include <iconv.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/release_facts.h"
#include "tests/updater/installed_game.h"

namespace installed_game {

// Exports the scratch directory as drive C, replacing any earlier value, so every path built on
// the returned "C:" lands inside it.
std::string Root(const testing_support::ScratchDir& dir) {
  setenv("PLOVIK_DRIVE_C", dir.HostPath("").string().c_str(), 1);
  return "C:";
}

void WriteKey(const testing_support::ScratchDir& dir,
              const std::vector<std::pair<std::string, std::string>>& values) {
  // The file is rewritten from scratch, so only this key and these values remain; an empty name
  // writes the default value "@", and each backslash in a value is doubled as regedit text needs.
  setenv("PLOVIK_REGISTRY", dir.HostPath("user.reg").string().c_str(), 1);
  std::ofstream out(dir.HostPath("user.reg"), std::ios::binary | std::ios::trunc);
  out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\" << release_facts::KeyPath() << "]\n";
  for (const auto& [name, value] : values) {
    out << (name.empty() ? std::string("@") : "\"" + name + "\"") << "=\"";
    for (char c : value) out << (c == '\\' ? "\\\\" : std::string(1, c));
    out << "\"\n";
  }
}

void AddBinaryValue(const testing_support::ScratchDir& dir, const std::string& name,
                    const std::string& bytes) {
  // Appends under the key header that WriteKey wrote, so WriteKey must run first; the bytes
  // "\x01\xAB" give hex:01,ab, and no bytes give a bare hex:.
  std::ofstream out(dir.HostPath("user.reg"), std::ios::binary | std::ios::app);
  out << (name.empty() ? std::string("@") : "\"" + name + "\"") << "=hex:";
  const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    out << (i == 0 ? "" : ",") << digits[byte >> 4] << digits[byte & 15];
  }
  out << "\n";
}

bool IsLeadByte(unsigned char byte) {
  // Code page 932 (Microsoft's Shift_JIS): lead bytes 81-9F and E0-FC.
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void RemoveKey(const testing_support::ScratchDir& dir) {
  // Leaves only the header line, so the file names no key at all.
  std::ofstream(dir.HostPath("user.reg"), std::ios::trunc) << "REGEDIT4\n";
}

std::string ToCp932(const std::string& utf8) {
  iconv_t convert = iconv_open("CP932", "UTF-8");
  // Twice the input is room enough: a one-byte UTF-8 character gives one byte here, and a longer
  // one gives at most two.
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out.data();
  size_t outLeft = out.size();
  iconv(convert, &in, &inLeft, &at, &outLeft);
  iconv_close(convert);
  // outLeft counts the bytes iconv left unfilled, so this trims the output to what was converted.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace installed_game
