/*
 * Answers lead-byte questions for code pages 932 and 1252, and sets known false for any other code
 * page.
 */
#include "tests/updater/ansi_code_page.h"

#include "tests/updater/installed_game.h"

namespace ansi_code_page {

bool IsLeadByte(unsigned char byte, bool* known) {
  *known = true;
  switch (Current()) {
    case 932:
      return installed_game::IsLeadByte(byte);
    case 1252:
      return false;
  }
  *known = false;
  return false;
}

}  // namespace ansi_code_page
