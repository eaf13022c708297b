// Must not link: data in a section that the release's layout does not place.
#include <windows.h>

__attribute__((section(".stray"), used)) int stray = 1;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return stray; }
