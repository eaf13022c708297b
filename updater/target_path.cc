/*
 * Walks the directory one ANSI character at a time to learn how it ends, then joins it to the file
 * name with at most one added backslash.
 */
#include "updater/target_path.h"

DirectoryEnd EndOf(LPCSTR directory) {
  DirectoryEnd end = DirectoryEnd::Empty;
  for (const BYTE* at = reinterpret_cast<const BYTE*>(directory); *at != 0;) {
    if (IsDBCSLeadByte(*at)) {
      if (at[1] == 0) return DirectoryEnd::LoneLeadByte;
      end = DirectoryEnd::OtherCharacter;
      at += 2;
    } else {
      end = *at == '\\' ? DirectoryEnd::Backslash : DirectoryEnd::OtherCharacter;
      at += 1;
    }
  }
  return end;
}

bool BuildTargetPath(LPCSTR directory, LPCSTR fileName, LPSTR path, int pathSize) {
  const DirectoryEnd end = EndOf(directory);
  // "C:\Game" and "PLOVIK.vqs" get a separator, giving "C:\Game\PLOVIK.vqs"; "\Brisel2.dll", or an
  // empty directory, gets none.
  const bool separator = fileName[0] != '\\' && end == DirectoryEnd::OtherCharacter;
  const int length = lstrlenA(directory) + (separator ? 1 : 0) + lstrlenA(fileName);
  // The length leaves out the terminator, so it must stay below pathSize.
  if (end == DirectoryEnd::LoneLeadByte || length >= pathSize) {
    path[0] = '\0';
    return false;
  }
  lstrcpyA(path, directory);
  if (separator) lstrcatA(path, "\\");
  lstrcatA(path, fileName);
  return true;
}
