/* Stand-in for the game's second library (Ostrel14.dll): a real 32-bit DLL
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
__declspec(dllexport) const char* const OstrelName = "Ostrel";

/* The library's version: major in the high word, minor in the low word. */
__declspec(dllexport) DWORD WINAPI OstrelVersion(void) { return 0x000E0000; }
