// The encodings the registry readers meet. Code page 932 against UTF-8 is
// the layer's own conversion (platform/code_page.h), so that what the
// program hands the layer reads back alike; the rest is the readers' own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/code_page.h"

namespace linux_program {

using platform::AppendUtf8;
using platform::Cp932ToUtf8;
using platform::DecodeUtf8;
using platform::IsCp932Lead;
using platform::Utf8ToCp932;

// UTF-8 to code page 932 as the ANSI functions give Unicode text: each
// character the code page lacks (and each byte that does not decode)
// becomes '?'. False when one did.
bool Utf8ToCp932OrQuestionMarks(const std::string& in, std::string* out);

// Text brought to UTF-8 as Wine's regedit reads a file, whatever it holds:
// each lone UTF-16 surrogate and each byte that starts no character becomes
// U+FFFD (kReplacement); an odd last byte of UTF-16 is dropped. They return
// how many were replaced; Utf8Replacing with a null `out` only counts.
constexpr char kReplacement[] = "\xEF\xBF\xBD";
size_t Utf16LeToUtf8Replacing(const std::string& in, std::string* out);
size_t Utf8Replacing(const std::string& in, std::string* out);
size_t Cp932ToUtf8Replacing(const std::string& in, std::string* out);

// Code page 932 to UTF-8 as Cp932ToUtf8Replacing, piece by piece with one
// converter, so that a large text is decoded a line at a time.
class Cp932Replacing {
 public:
  // Appends in[0, n) to `out` (null: only counts); returns how many bytes
  // were replaced.
  size_t Append(const char* in, size_t n, std::string* out);
};

// A hex digit's value; -1 for none.
int HexDigit(char c);

}  // namespace linux_program
