// Resources of the module: the PE image UseResourceImage reads, whatever
// HMODULE the caller names. An HRSRC and the HGLOBAL that LoadResource
// gives are both the address of the resource's data entry in the bytes
// read; neither needs releasing, as on Windows, so neither is counted as an
// open handle.
//
// The image is read whole into memory of its own once, and never read
// again: whatever happens to the file afterwards (cut short, rewritten,
// replaced), every resource is the bytes that were checked, and no access
// can fault. The file itself is not opened for writing while it is in use,
// as Windows opens no running image for writing (files.cc asks
// IsResourceImageFile).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/posix/case_fold.h"
#include "platform/posix/internal.h"
#include "platform/code_page.h"
#include "platform/resource_image.h"
#include "platform/win32.h"
#include "platform/posix/resource_directory.h"

namespace {

using platform::internal::ResourceDirectory;
using platform::internal::ResourceKey;

struct Image {
  uint8_t* base = nullptr;  // null: no image in use
  size_t size = 0;
  dev_t device = 0;  // the file read
  ino_t inode = 0;
  ResourceDirectory directory;
};

// A PE image's offsets and sizes are 32-bit: no image is larger.
constexpr uint64_t kLargestImage = 0xFFFFFFFFu;
// Memory of this size or more is asked for in huge pages: a few faults
// instead of one per 4 KiB page.
constexpr size_t kHugePage = size_t{2} << 20;

// Made on first use, so that a program's static initialiser may call
// UseResourceImage before the layer's own have run.
Image& Current() {
  static Image image;
  return image;
}

// FindResourceA asks for the neutral language; the loader then tries the
// thread's, the user's and the system's language (our layer stands for a
// Japanese Windows, as its ANSI code page is 932), each with a neutral
// sublanguage, and US English, in this order without repeats.
constexpr uint16_t kLanguages[] = {0x0000, 0x0411, 0x0011, 0x0409};

void SetProblem(std::string* problem, const std::string& text) {
  if (problem) *problem = text;
}

// "#123": the number as the loader's RtlCharToInteger reads it in base 10,
// blanks (and bytes above 0x7F) skipped first, a sign taken, digits up to
// the first other character, 32-bit wrap-around; an id only below 65,536.
bool ParseNumber(const char* s, uint16_t* id) {
  while (*s != '\0' && static_cast<signed char>(*s) <= ' ') ++s;
  bool negative = false;
  if (*s == '+') {
    ++s;
  } else if (*s == '-') {
    negative = true;
    ++s;
  }
  uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + static_cast<uint32_t>(*s - '0');
  if (negative) value = 0u - value;
  if (value > 0xFFFF) return false;
  *id = static_cast<uint16_t>(value);
  return true;
}

// The name or type as the loader compares it: an id, or the ANSI string in
// UTF-16, upper-cased. False when it can name nothing.
bool KeyOf(LPCSTR s, ResourceKey* key) {
  key->isId = IS_INTRESOURCE(s);
  if (key->isId) {
    key->id = static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(s));
    return true;
  }
  if (s[0] == '#') {
    key->isId = true;
    return ParseNumber(s + 1, &key->id);
  }
  std::string utf8;
  if (!platform::Cp932ToUtf8(s, &utf8)) return false;
  key->name.clear();
  for (size_t at = 0; at < utf8.size();) {
    uint32_t cp;
    if (!platform::DecodeUtf8(utf8, &at, &cp)) return false;
    cp = platform::internal::UpperCase(cp);
    if (cp > 0xFFFF) {
      key->name.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      key->name.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      key->name.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

// The data entry's offset in the mapping when `handle` is one of the
// image's entries.
bool EntryOf(const void* handle, uint64_t* entry) {
  const Image& image = Current();
  if (!image.base || !handle) return false;
  const auto at = reinterpret_cast<uintptr_t>(handle);
  const auto base = reinterpret_cast<uintptr_t>(image.base);
  if (at < base || at - base >= image.size) return false;
  *entry = at - base;
  return image.directory.IsDataEntry(*entry);
}

// Reads the `size` bytes of the file at `fd` into fresh memory; null with
// *problem saying why when they cannot all be read.
uint8_t* ReadWhole(int fd, size_t size, std::string* problem) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    SetProblem(problem, std::string("cannot be held in memory: ") + std::strerror(errno));
    return nullptr;
  }
  if (size >= kHugePage) madvise(memory, size, MADV_HUGEPAGE);
  auto* bytes = static_cast<uint8_t*>(memory);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetProblem(problem, n < 0 ? std::string("cannot be read: ") + std::strerror(errno)
                                : std::string("was cut short while it was read"));
      munmap(memory, size);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  mprotect(memory, size, PROT_READ);
  return bytes;
}

}  // namespace

namespace platform {

bool UseResourceImage(const char* hostPath, std::string* problem) {
  // Not blocking: a FIFO is refused below rather than waited on.
  const int fd = open(hostPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    SetProblem(problem, std::string("cannot be opened: ") + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetProblem(problem, "is no regular file");
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > kLargestImage) {
    close(fd);
    SetProblem(problem, "is larger than 4 GiB, more than a PE image can be");
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  uint8_t* bytes = size > 0 ? ReadWhole(fd, size, problem) : nullptr;
  close(fd);
  if (size > 0 && !bytes) return false;
  ResourceDirectory directory;
  std::string phrase;
  if (!directory.Check(bytes, size, &phrase)) {
    if (bytes) munmap(bytes, size);
    SetProblem(problem, phrase);
    return false;
  }
  ForgetResourceImage();
  Image& image = Current();
  image.base = bytes;
  image.size = size;
  image.device = st.st_dev;
  image.inode = st.st_ino;
  image.directory = std::move(directory);
  return true;
}

void ForgetResourceImage() {
  Image& image = Current();
  if (!image.base) return;
  munmap(image.base, image.size);
  image = Image();
}

ImageBytes ResourceImageBytes() {
  const Image& image = Current();
  return {image.base, image.size};
}

namespace internal {

bool IsResourceImageFile(dev_t device, ino_t inode) {
  const Image& image = Current();
  return image.base && image.device == device && image.inode == inode;
}

}  // namespace internal
}  // namespace platform

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  const Image& image = Current();
  ResourceKey typeKey, nameKey;
  uint64_t entry;
  if (!image.base || !KeyOf(type, &typeKey) || !KeyOf(name, &nameKey) ||
      !image.directory.Find(typeKey, nameKey, kLanguages, sizeof kLanguages / sizeof kLanguages[0],
                            &entry)) {
    return nullptr;
  }
  return image.base + entry;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC res) {
  uint64_t entry;
  return EntryOf(res, &entry) ? Current().directory.SpanOf(entry).size : 0;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC res) {
  uint64_t entry;
  return EntryOf(res, &entry) ? res : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL res) {
  uint64_t entry;
  if (!EntryOf(res, &entry)) return nullptr;
  const Image& image = Current();
  // Resource bytes are read-only, as in a mapped image.
  return image.base + image.directory.SpanOf(entry).offset;
}
