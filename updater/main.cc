#include "platform/win32.h"
#include "updater/update_driver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunUpdate(); }
