// The POSIX layer's own configuration, checked before a program starts.
#pragma once

#include <string>

namespace platform {

// True when the registry source and every drive the environment names are
// usable; otherwise false with `problem` set to one line that names the
// variable, the file or line and what is wrong.
bool CheckHostSetup(std::string* problem);

}  // namespace platform
