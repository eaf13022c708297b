/*
 * Reports the platform's ANSI code page as an int.
 */
#include "platform/win32.h"
#include "tests/support/ansi_code_page.h"

namespace ansi_code_page {
int Current() { return static_cast<int>(GetACP()); }
}  // namespace ansi_code_page
