// Wine, which runs the Windows builds' tests here: it keeps no creation
// time of its own on the host's files, and, run as root, the host lets it
// open a read-only file for writing.
#include "tests/support/differences.h"

namespace differences {
const bool kCreationIsLastWrite = true;
const bool kReadOnlyYieldsToAdministrator = true;
}  // namespace differences
