// The path probe: where the platform it is built for lands each of many
// Win32 paths. path_probe.cc reads and reports in Win32 terms only; a
// start file per platform (probe_start_windows.cc, probe_start_posix.cc)
// sets the platform up, owns main() and says which host file a handle or
// a search result is.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace path_probe {

// Reads the lines of `in` and writes one report line per path to `out`
// (path_probe.cc says the format). Returns main()'s exit status.
int Run(std::FILE* in, std::FILE* out);
// Runs on the file argv[1] names (else standard input), reporting on
// standard output; each start file's main() returns it once set up.
int Main(int argc, char** argv);

// ---- each start file's part ---------------------------------------------

// The file an open handle is on, as the platform names it: a DOS path
// ("\\?\C:\...") under Wine, a host path natively; UTF-8.
bool OpenedFile(HANDLE file, std::string* where);
// The entry a search for `path` found (its name in `found`), named as
// OpenedFile names files.
bool FoundEntry(const char* path, const WIN32_FIND_DATAA& found, std::string* where);
// The path made whole as the platform sees it, for the reader of a
// report only ("" when the platform cannot tell).
std::string Resolved(const char* path);
// Makes `win32` (Windows) or `host` (natively) the current directory.
bool ChangeDirectory(const std::string& win32, const std::string& host);

}  // namespace path_probe
