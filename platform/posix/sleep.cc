// Sleep, the one timing call of the program.
#include <errno.h>
#include <time.h>

#include "platform/win32.h"

void WINAPI Sleep(DWORD milliseconds) {
  struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
