// The floor under the updater's run under Wine: a GUI program that shows
// one message box and returns. bench.py times both with the same box
// helper in the same prefix.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, "one box", "bench", MB_OK | MB_ICONINFORMATION);
  return 0;
}
