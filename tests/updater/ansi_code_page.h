// The ANSI code page the program's registry values arrive in, for tests
// that state the join's rule by code page.
#pragma once

#include <string>

namespace ansi_code_page {
// The platform's ANSI code page: 932 in our layer, GetACP() under Windows.
int Current();
// Whether byte starts a double-byte character in the current ANSI code
// page, from the code pages' own tables (932: 81-9F and E0-FC; 1252: none).
// known is set false for a code page the tests have no table of.
bool IsLeadByte(unsigned char byte, bool* known);
}  // namespace ansi_code_page
