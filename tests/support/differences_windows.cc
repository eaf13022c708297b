// Wine, which runs the Windows builds' tests here: it keeps no creation
// time of its own on the host's files; run as root, the host lets it open a
// read-only file for writing; its calendar check lets 29 February 2005 by;
// it empties a file that another handle holds without sharing writing.
#include "tests/support/differences.h"

namespace differences {
const bool kCreationIsLastWrite = true;
const bool kReadOnlyYieldsToAdministrator = true;
const bool kAcceptsLeapDayOfCommonYear = true;
const bool kEmptyingIgnoresSharing = true;
}  // namespace differences
