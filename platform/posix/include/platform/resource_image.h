// Where our layer's resource calls find resources: the resource section of
// a PE image file (the Windows program, which carries the payloads), read
// whole into memory once, searched as Windows' loader searches a module's
// resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads the PE image at `hostPath` whole and makes it the module whose
// resources FindResourceA, SizeofResource, LoadResource and LockResource
// find, for any HMODULE (null included). The image's headers and whole
// resource directory are checked first, every offset and size against the
// file; on a refusal it returns false with *problem one short phrase saying
// what is wrong ("is no PE image", "is truncated", "is no regular file",
// "its resource directory loops", "cannot be opened: <reason>", "was cut
// short while it was read", ...), and the image in use before (if any)
// stays in use: a refusal changes nothing. An image without a resource
// section is taken, and holds no resource. Handles found in an image are
// stale once another replaces it.
//
// From then on the resources are the bytes read, whatever becomes of the
// file; and the file itself (by device and inode, so under any name that
// links to it) cannot be opened for writing, as Windows opens no running
// image for writing: CreateFileA refuses it with the host's ETXTBSY.
bool UseResourceImage(const char* hostPath, std::string* problem);

// The bytes of the image in use, as read: the ones its resources come
// from. {nullptr, 0} when there is none. Valid until the image is forgotten
// or replaced.
struct ImageBytes {
  const uint8_t* data;
  size_t size;
};
ImageBytes ResourceImageBytes();

// Drops the image in use, if any; afterwards no resource is found, and
// its file may be written again.
void ForgetResourceImage();

}  // namespace platform
