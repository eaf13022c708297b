// verinfo: prints a program's version block the way the shell's file
// properties read it, through GetFileVersionInfoA and VerQueryValueA.
//
//   verinfo.exe FILE
//
// One "key=value" line each, in UTF-8: the fixed fields ("Fixed.*") in
// hexadecimal, the translation, then the strings of the first
// translation's table in the order the release lists them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts ANSI text to UTF-8 by way of UTF-16. Both size queries pass -1, so their counts include
// the terminator, which the last resize drops: "abc" gives wide = 4 and bytes = 4, and the result
// is 3 bytes. If the UTF-8 count is 0, the result is empty.
std::string AnsiToUtf8(const char* text) {
  const int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring w(wide, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.resize(bytes > 0 ? bytes - 1 : 0);
  return out;
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 when the version block or a required query fails, 0 once the
// fixed fields and translation have been printed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verinfo FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  // A size of 0 stops the program here, since GetFileVersionInfoA needs a buffer at least that
  // large.
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::fprintf(stderr, "no version block in %s\n", argv[1]);
    return 1;
  }
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, block.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) return 1;
  std::printf("Fixed.Signature=%08lx\nFixed.StrucVersion=%08lx\n", fixed->dwSignature,
              fixed->dwStrucVersion);
  std::printf("Fixed.FileVersion=%08lx.%08lx\nFixed.ProductVersion=%08lx.%08lx\n",
              fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
              fixed->dwProductVersionLS);
  std::printf(
      "Fixed.FileFlagsMask=%lx\nFixed.FileFlags=%lx\nFixed.FileOS=%lx\nFixed.FileType=%lx\n"
      "Fixed.FileSubtype=%lx\n",
      fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType,
      fixed->dwFileSubtype);
  std::printf("Fixed.FileDate=%08lx.%08lx\n", fixed->dwFileDateMS, fixed->dwFileDateLS);

  WORD* translation = nullptr;
  // Needs at least 4 bytes, one language and code page pair of WORDs, before translation[0] and
  // translation[1] are read; only the first pair is used.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    return 1;
  }
  std::printf("Translation=%04x%04x\n", translation[0], translation[1]);
  const char* keys[] = {"Comments",         "CompanyName",  "FileDescription",
                        "FileVersion",      "InternalName", "LegalCopyright",
                        "OriginalFilename", "ProductName",  "ProductVersion"};
  for (const char* key : keys) {
    char query[128];
    // The table name is built from the same pair printed above, for example 0409 and 04b0 give
    // 040904b0.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0],
                  translation[1], key);
    char* value = nullptr;
    // A key missing from that table prints no line.
    if (VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length)) {
      std::printf("%s=%s\n", key, AnsiToUtf8(value).c_str());
    }
  }
  return 0;
}
