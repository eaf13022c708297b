/*
 * Converts UTF-8 to code page 932 through UTF-16 with the platform's own conversions, and asks the
 * platform for code page 932's lead bytes.
 */
#include "platform/win32.h"
#include "tests/support/code_page.h"

namespace testing_support {

std::string ToCp932(const std::string& utf8) {
  // No text has more UTF-16 units than UTF-8 bytes, and code page 932 needs at most two bytes per
  // unit. A failed conversion returns 0, which empties the string.
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  std::string out(wide.size() * 2, '\0');
  out.resize(WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(932, byte) != FALSE; }

}  // namespace testing_support
