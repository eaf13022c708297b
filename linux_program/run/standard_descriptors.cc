/*
 * Fills each of descriptors 0, 1 and 2 that is closed with /dev/null, in order.
 */
#include "linux_program/run/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace linux_program {

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free descriptor: fd
    // Landing above fd means fd was not free after all, so the extra descriptor is closed.
    if (null > fd) close(null);
  }
}

}  // namespace linux_program
