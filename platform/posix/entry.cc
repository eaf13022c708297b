// main() for programs whose entry point is WinMain. WinMain gets the
// command line as Windows passes it: the arguments after the program name,
// in code page 932, quoted so that the C runtime's rules split them back
// into the same arguments.
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Quotes one argument by the Microsoft C runtime's rules: backslashes are
// literal except before a quote, where they are doubled. The runtime skips
// double-byte characters whole, so a second byte 0x5C is no backslash.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    if (platform::internal::IsCp932Lead(static_cast<unsigned char>(c)) && i + 1 < arg.size()) {
      out.append(backslashes, '\\');
      backslashes = 0;
      out.append(arg, i++, 2);
      continue;
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // Arguments arrive in UTF-8; one that is not converts as given.
    std::string arg;
    if (!platform::internal::Utf8ToCp932(argv[i], &arg)) arg = argv[i];
    if (i > 1) line.push_back(' ');
    line += Quote(arg);
  }
  std::vector<char> commandLine(line.begin(), line.end());
  commandLine.push_back('\0');
  return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
