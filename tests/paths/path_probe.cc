// Where the platform lands each path, in the calls the updater makes:
//
//   input, one line each, bytes in hex:
//     PATH              a Win32 path (code page 932)
//     cd WIN32 HOST     a new current directory (each start file takes its own)
//   output, one line per path, fields in hex, "-" for none:
//     PATH OPEN NEW FOUND RESOLVED
//
// OPEN is the file CreateFileA opens as it stands (OPEN_EXISTING), NEW the
// one CREATE_NEW makes where nothing opened (deleted again at once, so that
// every path meets the same tree), FOUND the entry FindFirstFileA finds.
// RESOLVED is only for the reader. Exit status 0, or 2 when the input
// cannot be read or a file made here cannot be deleted again.
#include "tests/paths/path_probe.h"

#include <string>
#include <vector>

namespace path_probe {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "=" : out;  // "=": the empty string, apart from "-"
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unhex(const std::string& hex, std::string* bytes) {
  bytes->clear();
  if (hex == "=") return true;
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = Nibble(hex[i]);
    const int low = Nibble(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = line.find(' ', start);
    fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    if (c != '\r') line->push_back(static_cast<char>(c));
  }
  return c != EOF || !line->empty();
}

std::string Field(bool found, const std::string& where) { return found ? Hex(where) : "-"; }

// One path's report; false when a file it made stays behind.
bool Report(const std::string& path, std::FILE* out) {
  const char* p = path.c_str();
  std::string opened, made, entry;
  bool isOpened = false, isMade = false, isFound = false, deleted = true;
  HANDLE file = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    isOpened = OpenedFile(file, &opened);
    CloseHandle(file);
  } else {
    file = CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      isMade = OpenedFile(file, &made);
      CloseHandle(file);
      deleted = DeleteFileA(p) != FALSE;
    }
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(p, &found);
  if (search != INVALID_HANDLE_VALUE) {
    isFound = FoundEntry(p, found, &entry);
    FindClose(search);
  }
  const std::string resolved = Resolved(p);
  std::fprintf(out, "%s %s %s %s %s\n", Hex(path).c_str(), Field(isOpened, opened).c_str(),
               Field(isMade, made).c_str(), Field(isFound, entry).c_str(),
               Field(!resolved.empty(), resolved).c_str());
  if (!deleted) std::fprintf(stderr, "path_probe: %s made and not deleted\n", made.c_str());
  return deleted;
}

}  // namespace

int Run(std::FILE* in, std::FILE* out) {
  std::string line, path, win32, host;
  while (ReadLine(in, &line)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() == 3 && fields[0] == "cd") {
      if (!Unhex(fields[1], &win32) || !Unhex(fields[2], &host) || !ChangeDirectory(win32, host)) {
        std::fprintf(stderr, "path_probe: cannot change to [%s]\n", line.c_str());
        return 2;
      }
      continue;
    }
    if (fields.size() != 1 || !Unhex(fields[0], &path)) {
      std::fprintf(stderr, "path_probe: not a line of hex [%s]\n", line.c_str());
      return 2;
    }
    if (!Report(path, out)) return 2;
  }
  return std::ferror(in) ? 2 : 0;
}

int Main(int argc, char** argv) {
  std::FILE* in = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
  if (in == nullptr) {
    std::fprintf(stderr, "path_probe: cannot open %s\n", argv[1]);
    return 2;
  }
  const int status = Run(in, stdout);
  if (in != stdin) std::fclose(in);
  return status;
}

}  // namespace path_probe
