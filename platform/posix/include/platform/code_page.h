// Code page 932, the layer's ANSI code page, against UTF-8, the host's
// encoding: the one conversion both the layer and a program that hands it
// text (the registry of its setup) speak, so that both read the bytes alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Code page 932 <-> UTF-8. False when the input holds bytes that are not
// valid in the source encoding or cannot be represented.
bool Cp932ToUtf8(const std::string& in, std::string* out);
bool Utf8ToCp932(const std::string& in, std::string* out);

// Code page 932 to UTF-8 as far as it goes: each byte the code page refuses
// becomes U+FFFD where it stands. Appends in[0, n) to `out` (null: only
// counts) and returns how many bytes were replaced. The conversions share
// one converter per direction, opened once for the process.
size_t AppendCp932AsUtf8Replacing(const char* in, size_t n, std::string* out);

// True when `c` starts a two-byte character in code page 932.
bool IsCp932Lead(unsigned char c);

// Decodes the UTF-8 character at s[*at] into *cp and steps *at past it.
// False, with *at left alone, when the bytes there are no well-formed
// UTF-8 (overlong forms, surrogates and truncated sequences included).
bool DecodeUtf8(const std::string& s, size_t* at, uint32_t* cp);
// Appends code point `cp` to `out` as UTF-8.
void AppendUtf8(uint32_t cp, std::string* out);

}  // namespace platform
