// Our POSIX layer: it keeps the creation time apart (in an extended
// attribute, or the host's birth time) and makes the read-only attribute
// bind root too, as Windows does; emptying a file is writing it, for
// sharing as on Windows.
#include "tests/support/differences.h"

namespace differences {
const bool kCreationIsLastWrite = false;
const bool kReadOnlyYieldsToAdministrator = false;
const bool kAcceptsLeapDayOfCommonYear = false;
const bool kEmptyingIgnoresSharing = false;
}  // namespace differences
