// Must not link: a destructor function, which our start-up does not run.
#include <windows.h>

volatile int finished = 0;

__attribute__((destructor)) void Finish() { finished = 1; }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return finished; }
