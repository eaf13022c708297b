// Probes the start-up that the Windows program links in place of the C
// runtime's (updater/startup.cc): prints what ran before WinMain and what
// WinMain was given, registers an exit handler that prints too, and returns
// the number that its command line starts with as its exit code.
#include <windows.h>

#include <cstdlib>

namespace {

void Print(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

// Not a constant: the compiler must leave it to a static initialiser.
const int initialised = GetCurrentProcessId() != 0 ? 42 : 1;

void __cdecl AtExit() { Print("exit handler ran\n"); }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  std::atexit(AtExit);
  char line[1200];
  wsprintfA(line, "initialised=%d instance=%s previous=%s show=%d arguments=[%s]\n", initialised,
            instance == GetModuleHandleA(nullptr) ? "module" : "other",
            previous == nullptr ? "null" : "set", show, arguments);
  Print(line);
  return std::atoi(arguments);
}
