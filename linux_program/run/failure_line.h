// The one line on stderr that says what an update that failed could not
// do: the file and the host's reason, or the registry value, as the run's
// report carries them from where it stopped.
#pragma once

#include <string>

#include "updater/update_driver.h"

namespace linux_program {

// The line for `report` (without the program's name or a newline); "" for
// an outcome that needs none.
std::string FailureLine(const UpdateReport& report);

}  // namespace linux_program
