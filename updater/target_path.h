// Joining a directory (code page 932) and a file name into a target path.
#pragma once

#include "platform/win32.h"

// True when text ends with a backslash character. The trail byte 0x5C of a
// double-byte character (ソ is 0x83 0x5C) is not a backslash.
bool EndsWithBackslash(LPCSTR text);

// Writes directory + fileName into path (pathSize bytes), inserting one
// backslash when fileName does not start with one and the directory is not
// empty and does not end with one. False, with path empty, when the result
// would not fit.
bool BuildTargetPath(LPCSTR directory, LPCSTR fileName, LPSTR path, int pathSize);
