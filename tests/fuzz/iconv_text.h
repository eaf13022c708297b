// Text between encodings by the C library's converter, so that what the
// fuzzers expect owes nothing to the layer's own code page tables.
#pragma once

#include <iconv.h>

#include <cstdlib>
#include <string>

namespace fuzz_text {

// `text` from encoding `from` to `to` (iconv's names). False when the text
// has no form in the other.
inline bool Convert(const char* to, const char* from, const std::string& text, std::string* out) {
  const iconv_t convert = iconv_open(to, from);
  if (convert == reinterpret_cast<iconv_t>(-1)) std::abort();
  out->assign(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* at = out->data();
  size_t outLeft = out->size();
  const bool converted = iconv(convert, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1);
  iconv_close(convert);
  out->resize(out->size() - outLeft);
  return converted;
}

}  // namespace fuzz_text
