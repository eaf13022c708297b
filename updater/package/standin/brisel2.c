/* Stand-in for the game's first library (Brisel2.dll): a real 32-bit DLL
   that loads, answers a version query and does nothing else. The build lays
   it out to the release file's size when no release files are given. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

/* The library's name, through a pointer the loader relocates. */
__declspec(dllexport) const char* const BriselName = "Brisel";

/* The library's version: major in the high word, minor in the low word. */
__declspec(dllexport) DWORD WINAPI BriselVersion(void) { return 0x00020000; }
