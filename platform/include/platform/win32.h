// The Win32 API as the toolkit and the updater see it: Windows' own on
// Windows, our layer's declarations of the same names elsewhere. The one
// header every caller includes; the build's include path holds only the
// variant of its platform.
#pragma once

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include "platform/posix/win32.h"
#endif
