// The ANSI code page the program's registry values arrive in, for tests
// that state the join's rule by code page.
#pragma once

namespace ansi_code_page {
// The platform's ANSI code page: 932 in our layer, GetACP() under Windows.
int Current();
// Whether byte starts a double-byte character in the current ANSI code
// page, by that code page's own rule (932: testing_support::IsLeadByte;
// 1252: none), not by asking for the current one; known is set false for
// a code page the tests have no rule for.
bool IsLeadByte(unsigned char byte, bool* known);
}  // namespace ansi_code_page
