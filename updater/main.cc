#include "platform/win32.h"
#include "updater/update_driver.h"

// The player reads the outcome in its box; the process always exits 0.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  UpdateReport report;
  RunUpdate(&report);
  return 0;
}
