// The PlovikUpdate.exe the Linux program is handed: the one source of the
// release's bytes. Its resources are the module the updater reads.
#pragma once

#include <string>

namespace linux_program {

// Maps the exe at `path` as the module whose resources the updater loads,
// and checks that it carries every payload of the payload table. False, with
// `problem` saying what is wrong with the file (without its path), when it
// cannot be used; nothing stays mapped then.
bool UseReleaseExe(const char* path, std::string* problem);

// The file version of the mapped exe's version block (VS_FIXEDFILEINFO) as
// "a.b.c.d"; "" when the exe has no readable version block.
std::string ReleaseFileVersion();

// Unmaps the exe.
void ForgetReleaseExe();

}  // namespace linux_program
