// Code page 932 for the tests, apart from the product's own handling: the
// platform's conversion on Windows, iconv and the code page's table
// elsewhere (code_page_posix.cc, code_page_windows.cc).
#pragma once

#include <string>

namespace testing_support {
std::string ToCp932(const std::string& utf8);
// Whether byte starts a double-byte character.
bool IsLeadByte(unsigned char byte);
}  // namespace testing_support
