#include "tests/support/ansi_code_page.h"

namespace ansi_code_page {
// Our layer speaks code page 932 alone.
int Current() { return 932; }
}  // namespace ansi_code_page
