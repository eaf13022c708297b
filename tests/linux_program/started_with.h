// The settings the program reads at its start, from the test process's
// environment as it stands (ScopedEnv changes it): the tests play main.
#pragma once

#include <unistd.h>

#include "linux_program/configuration/settings.h"

namespace linux_program_test {

inline linux_program::Settings StartedWith() {
  linux_program::Settings settings;
  linux_program::ReadEnvironment(environ, &settings);
  return settings;
}

}  // namespace linux_program_test
