// Code page 932 (the program's ANSI code page) and the encodings the host
// speaks: the layer's one UTF-8 decoder and its one lead-byte rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace internal {

// Code page 932 <-> UTF-8. False when the input holds bytes that are not
// valid in the source encoding or cannot be represented.
bool Cp932ToUtf8(const std::string& in, std::string* out);
bool Utf8ToCp932(const std::string& in, std::string* out);
// Code page 932 to UTF-8 as the ANSI file functions take a path: a lead
// byte and whatever byte follows it are one character, U+30FB when the
// code page assigns the pair none; a lead byte at the end is dropped; 80,
// A0 and FD-FF are U+0080, U+F8F0 and U+F8F1-U+F8F3. Nothing is refused.
std::string Cp932ToUtf8AsAnsiCalls(const std::string& in);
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

// True when `c` starts a two-byte character in code page 932.
bool IsCp932Lead(unsigned char c);

// Decodes the UTF-8 character at s[*at] into *cp and steps *at past it.
// False, with *at left alone, when the bytes there are no well-formed
// UTF-8 (overlong forms, surrogates and truncated sequences included).
bool DecodeUtf8(const std::string& s, size_t* at, uint32_t* cp);
// Appends code point `cp` to `out` as UTF-8.
void AppendUtf8(uint32_t cp, std::string* out);

}  // namespace internal
}  // namespace platform
