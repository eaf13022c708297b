/* Stand-in for one of the game's libraries (Brisel2.dll, Ostrel14.dll): a
   real 32-bit DLL that loads, answers a version query and does nothing
   else. Built once for each, with STANDIN_NAME ("Brisel") and
   STANDIN_MAJOR (2) taken from the library's file name. The build lays it
   out to the release file's size when no release files are given. */
#include <windows.h>

#define STANDIN_JOIN2(a, b) a##b
#define STANDIN_JOIN(a, b) STANDIN_JOIN2(a, b)
#define STANDIN_TEXT2(a) #a
#define STANDIN_TEXT(a) STANDIN_TEXT2(a)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

/* The library's name, through a pointer the loader relocates. */
__declspec(dllexport) const char* const
    STANDIN_JOIN(STANDIN_NAME, Name) = STANDIN_TEXT(STANDIN_NAME);

/* The library's version: major in the high word, minor in the low word. */
__declspec(dllexport) DWORD WINAPI STANDIN_JOIN(STANDIN_NAME, Version)(void) {
  return (DWORD)STANDIN_MAJOR << 16;
}
