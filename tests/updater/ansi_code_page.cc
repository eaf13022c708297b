#include "tests/updater/ansi_code_page.h"

namespace ansi_code_page {

bool IsLeadByte(unsigned char byte, bool* known) {
  *known = true;
  switch (Current()) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 1252:
      return false;
  }
  *known = false;
  return false;
}

}  // namespace ansi_code_page
