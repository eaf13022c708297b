// Where our layer's resource calls find resources: the resource section of
// a PE image file (the Windows program, which carries the payloads), mapped
// read-only, searched as Windows' loader searches a module's resources.
#pragma once

#include <string>

namespace platform {

// Maps the PE image at `hostPath` read-only and makes it the module whose
// resources FindResourceA, SizeofResource, LoadResource and LockResource
// find, for any HMODULE (null included). The image's headers and whole
// resource directory are checked first, every offset and size against the
// file; on a refusal it returns false with *problem one short phrase saying
// what is wrong ("is no PE image", "is truncated", "is no regular file",
// "its resource directory loops", "cannot be opened: <reason>", ...), and
// the image in use before (if any) stays in use: a refusal changes nothing.
// An image without a resource section is taken, and holds no resource.
// Handles found in an image are stale once another replaces it.
bool UseResourceImage(const char* hostPath, std::string* problem);

// Unmaps the image in use, if any; afterwards no resource is found.
void ForgetResourceImage();

}  // namespace platform
