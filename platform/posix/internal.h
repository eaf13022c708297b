// Shared between the layer's own sources; outside the Win32 surface.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/setup.h"
#include "platform/win32.h"

namespace platform {
namespace internal {

// Every object a HANDLE, HKEY or HGLOBAL points at starts with this header.
// The registry in handles.cc knows every live object, so a stale or foreign
// handle is refused by lookup instead of being dereferenced.
enum class Kind { File, Find, Key, Global };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  Kind kind;
};

void Register(Object* object);
void Unregister(Object* object);
// The object behind `handle` when it is live and of `kind`, else null.
Object* Lookup(const void* handle, Kind kind);
// Visits every live object of `kind` (under the registry lock: the visitor
// must not register or unregister).
void ForEach(Kind kind, const std::function<void(Object*)>& visit);

// An open file. Sharing is decided by comparing the access and share mode
// of every handle open on the same (dev, ino), as Windows does per file.
struct File : Object {
  File() : Object(Kind::File) {}
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  // Once a handle has set the last-write time, later writes through it
  // leave that time alone (NTFS stops updating a time set explicitly).
  bool writeTimePinned = false;
  struct timespec pinnedWriteTime = {0, 0};
  std::string path;  // as CreateFileA was given it
  std::string host;
};

// The standard DELETE access right; asked for when deleting a file, which
// every open handle must share with FILE_SHARE_DELETE.
constexpr DWORD kDeleteAccess = 0x00010000u;

// Opens `host` the way CreateFileA does (sharing, read-only attribute,
// dispositions) and registers the handle. Null when refused.
File* OpenFile(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// Closes and unregisters a handle obtained from OpenFile.
void CloseFile(File* file);
// Whether a new open of (dev, ino) asking `access` with `share` is
// compatible with every handle open on it.
bool SharingAllows(dev_t dev, ino_t ino, DWORD access, DWORD share);

// Whether (device, inode) is the file the resources are read from
// (resources.cc), which no open may change.
bool IsResourceImageFile(dev_t device, ino_t inode);

// The Win32 attributes a host file shows: DIRECTORY, READONLY (no owner
// write bit), ARCHIVE for regular files, NORMAL when nothing else applies.
DWORD AttributesOf(const struct stat& st);

// What the installed setup (setup.cc) says: the directory standing for
// drive `letter`, the values of the key at `path` (false when there is no
// such key; a parent of a listed key has none), whether a file may be
// changed now, and who shows a message box (null: nobody).
struct DriveRoot {
  std::string host;  // "" for the host's root, no trailing '/'
};
bool FindDriveRoot(char letter, DriveRoot* root);
bool FindRegistryKey(const std::string& path, std::vector<RegistryValue>* values);
bool HostMayWrite();
BoxPresenter* Presenter();

// Notes why a call failed, for this thread's caller (platform/host_error.h):
// the path as the caller named it, where it leads ("" for nowhere) and the
// host's errno. Every call that fails notes its own reason, so that no
// earlier failure stands for it.
void NoteHostError(const std::string& path, const std::string& host, int error);
// The same for a call on a handle: the path it was opened by and where
// that leads; a handle that is no open object has neither (EBADF).
void NoteHandleError(const File* file, int error);
// ToHostPath for a call naming `win32Path`: a path that leads nowhere is
// noted as the call's failure (ENOENT, no host path).
bool HostPathOfCall(const char* win32Path, std::string* host, bool pattern = false,
                    bool* atRoot = nullptr);
// Asks the program's gate right before a call changes the disk at `host`;
// a refusal is noted as a sharing violation would be (EBUSY).
bool MayChange(const std::string& path, const std::string& host);

// Code page 932 to UTF-8 as the ANSI file functions take a path: a lead
// byte and whatever byte follows it are one character, U+30FB when the
// code page assigns the pair none; a lead byte at the end is dropped; 80,
// A0 and FD-FF are U+0080, U+F8F0 and U+F8F1-U+F8F3. Nothing is refused.
std::string Cp932ToUtf8AsAnsiCalls(const std::string& in);

// Win32 path (code page 932, '\' or '/' separators, optional "X:" drive) to
// the host path, always under a mapped drive's directory (paths.cc). False
// when the bytes do not decode or the path leads to no drive. With
// `pattern`, the last name may hold the wildcards '*' and '?'. `atRoot`
// tells whether the last name lies in its drive's root.
bool ToHostPath(const char* win32Path, std::string* host, bool pattern = false,
                bool* atRoot = nullptr);

// FILETIME ticks (100 ns since 1601-01-01 UTC) <-> host time.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME ticks
FILETIME ToFileTime(const struct timespec& ts);
struct timespec ToTimespec(const FILETIME& ft);
// A file's creation time: the one SetFileTime gave it, kept in an extended
// attribute, else the birth time the host file system keeps, else (a host
// that keeps neither) the last-write time. fd, or path when fd is -1.
FILETIME CreationTimeOf(int fd, const char* path, const struct stat& st);
// Keeps creation as the file's creation time. False when the host cannot.
bool SetCreationTime(int fd, const FILETIME& creation);
inline uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME FromTicks(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace internal
}  // namespace platform
