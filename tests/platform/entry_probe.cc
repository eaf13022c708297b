// A WinMain program for the entry test: prints the command line it was
// given between brackets and the show flag, and exits with 42.
#include <cstdio>

#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  std::printf("[%s] show=%d instance=%d\n", commandLine, show, instance == nullptr && !previous);
  return 42;
}
