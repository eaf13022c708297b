#include <iconv.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/code_page.h"

namespace testing_support {

std::string ToCp932(const std::string& utf8) {
  iconv_t convert = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out.data();
  size_t outLeft = out.size();
  // The texts converted are the tests' own: one that has no form in the
  // code page is a mistake in the test.
  if (convert == reinterpret_cast<iconv_t>(-1) ||
      iconv(convert, &in, &inLeft, &at, &outLeft) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "no code page 932 form of \"%s\"\n", utf8.c_str());
    std::abort();
  }
  iconv_close(convert);
  out.resize(out.size() - outLeft);
  return out;
}

bool IsLeadByte(unsigned char byte) {
  // Microsoft's Shift_JIS: lead bytes 81-9F and E0-FC.
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace testing_support
