// The one line on stderr that says what an update that failed could not
// do: the file and the host's reason, or the registry value.
#pragma once

#include <string>

#include "updater/update_status.h"

namespace linux_program {

// The line for `status` (without the program's name or a newline); "" for an
// outcome that needs none.
std::string FailureLine(UpdateStatus status);

}  // namespace linux_program
