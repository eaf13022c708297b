// Joining a directory, in the system's ANSI code page, and a file name into
// a target path.
#pragma once

#include "platform/win32.h"

// How a directory ends, read character by character in the ANSI code page:
// a lead byte and the byte after it are one character, so the trail byte
// 0x5C of a double-byte character (ソ is 0x83 0x5C in code page 932) is not
// a backslash. A lead byte with nothing after it is no character at all.
enum class DirectoryEnd { Empty, Backslash, OtherCharacter, LoneLeadByte };
DirectoryEnd EndOf(LPCSTR directory);

// Writes directory + fileName into path (pathSize bytes), inserting one
// backslash when fileName does not start with one and the directory is not
// empty and does not end with one. False, with path empty, when the result
// would not fit, or when the directory ends in a lone lead byte: whatever
// followed would become that character's trail byte and name another file.
bool BuildTargetPath(LPCSTR directory, LPCSTR fileName, LPSTR path, int pathSize);
