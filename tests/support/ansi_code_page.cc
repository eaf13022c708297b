/*
 * Gives the lead-byte test for the current ANSI code page, by that code page's own rule, and marks
 * unknown code pages.
 */
#include "tests/support/ansi_code_page.h"

#include "tests/support/code_page.h"

namespace ansi_code_page {

bool IsLeadByte(unsigned char byte, bool* known) {
  *known = true;
  switch (Current()) {
    case 932:
      return testing_support::IsLeadByte(byte);
    case 1252:
      return false;
  }
  *known = false;
  return false;
}

}  // namespace ansi_code_page
