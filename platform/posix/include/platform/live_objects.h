// Objects of the layer that are live right now: open files, open searches,
// open registry keys, global memory objects. The layer's own tests assert
// these return to their former values after each operation.
#pragma once

namespace platform {
int OpenHandleCount();
int LiveGlobalCount();
}  // namespace platform
