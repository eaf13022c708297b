// Where the platform that the Win32 tests run against is known to differ
// from Windows: one place, one entry each, each shown by a test in
// tests/platform/conformance_test.cc. The build picks the list:
// differences_posix.cc for our layer, differences_windows.cc for Wine.
#pragma once

namespace differences {
// The creation time is not kept apart: it reads as the last-write time.
extern const bool kCreationIsLastWrite;
// The read-only attribute does not stop an administrator (root) from
// opening the file for writing.
extern const bool kReadOnlyYieldsToAdministrator;
// SystemTimeToFileTime takes 29 February of a common year.
extern const bool kAcceptsLeapDayOfCommonYear;
// An opening that empties the file (CREATE_ALWAYS) is granted beside a
// handle that does not share writing; Windows counts emptying as writing.
extern const bool kEmptyingIgnoresSharing;
}  // namespace differences
