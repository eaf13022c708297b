// The Windows program's start-up, linked in place of the C runtime's own
// (-nostartfiles). msvcrt.dll prepares its heap, standard handles, command
// line, environment and the ANSI code page as its multibyte code page when
// it is loaded; what is left to do here is to mark the program as a GUI
// one (the runtime's own failures then show a box), run the static
// initialisers, call WinMain as the runtime would, and end through exit()
// so that the exit handlers run and WinMain's result becomes the exit code.
// The program has no thread-local data, imports no data and has no
// destructor functions, so it needs neither the TLS support, nor the
// pseudo-relocation pass, nor the destructor list of the full start-up;
// the release's link fails should one of them be needed.
#include "platform/win32.h"

using Initializer = void(__cdecl*)();
using ExitHandler = int(__cdecl*)();

extern "C" {
// msvcrt.dll's
void __cdecl __set_app_type(int type);
void __cdecl _initterm(Initializer* first, Initializer* last);
[[noreturn]] void __cdecl exit(int code);
ExitHandler __cdecl _onexit(ExitHandler handler);
// The linker's: -1, the constructors, 0.
extern Initializer __CTOR_LIST__[];
}

namespace {

constexpr int kGuiApp = 2;  // __set_app_type: _GUI_APP

// Brackets around the initialiser lists that the compiler fills with
// entries in .CRT$XC? and .CRT$XI? sections; the linker sorts them by name.
__attribute__((section(".CRT$XIA"), used)) Initializer cInitFirst = nullptr;
__attribute__((section(".CRT$XIZ"), used)) Initializer cInitLast = nullptr;
__attribute__((section(".CRT$XCA"), used)) Initializer cxxInitFirst = nullptr;
__attribute__((section(".CRT$XCZ"), used)) Initializer cxxInitLast = nullptr;

// The constructor list, last entry first, as GCC's own start-up runs it.
void RunConstructors() {
  int count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (; count > 0; --count) __CTOR_LIST__[count]();
}

// The command line past the program's own name, as WinMain receives it.
LPSTR ArgumentsOf(LPSTR line) {
  if (*line == '"') {
    do ++line;
    while (*line != '\0' && *line != '"');
    if (*line == '"') ++line;
  } else {
    while (static_cast<unsigned char>(*line) > ' ') ++line;
  }
  while (*line != '\0' && static_cast<unsigned char>(*line) <= ' ') ++line;
  return line;
}

}  // namespace

// The import library has msvcrt.dll's atexit only as imported data, which
// would need the pseudo-relocation pass; this puts the handler on the same
// list, which exit() runs, through _onexit.
extern "C" int __cdecl atexit(void(__cdecl* handler)()) {
  return _onexit(reinterpret_cast<ExitHandler>(handler)) != nullptr ? 0 : -1;
}

// The image's entry point. The stack is realigned: the loader gives 4 bytes.
extern "C" __attribute__((force_align_arg_pointer)) [[noreturn]] void WinMainCRTStartup() {
  __set_app_type(kGuiApp);
  _initterm(&cInitFirst, &cInitLast);
  _initterm(&cxxInitFirst, &cxxInitLast);
  RunConstructors();
  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const int show =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  exit(WinMain(GetModuleHandleA(nullptr), nullptr, ArgumentsOf(GetCommandLineA()), show));
}
