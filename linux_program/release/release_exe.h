// The PlovikUpdate.exe the Linux program is handed: the one source of the
// release's bytes. Its resources are the module the updater reads.
#pragma once

#include <string>

#include "linux_program/release/authenticode.h"

namespace linux_program {

// Reads the exe at `path` whole as the module whose resources the updater
// loads, and checks it as a whole: its header's checksum when it has one,
// its Authenticode signature (linux_program/authenticode.h; `pinnedPem` the
// maker's certificate or ""), and that it carries every payload of the
// payload table, none of them empty. False, with `problem` saying what is
// wrong with the file (without its path), when it cannot be used; nothing
// stays in use then. `signer` says who signed it.
bool UseReleaseExe(const char* path, const std::string& pinnedPem, Signer* signer,
                   std::string* problem);

// Why the payload of the payload table's row `row` did not reach the
// updater, though the exe was checked: there was no memory for its block.
std::string PayloadNotLoaded(int row);

// For the line that names the exe: "not signed", or who signed it and when
// (`pinned`: with the maker's certificate).
std::string SignatureText(const Signer& signer, bool pinned);

// The file version of the mapped exe's version block (VS_FIXEDFILEINFO) as
// "a.b.c.d"; "" when the exe has no readable version block.
std::string ReleaseFileVersion();

// Drops the exe's bytes.
void ForgetReleaseExe();

}  // namespace linux_program
