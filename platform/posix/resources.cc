// Resources of the module: the PE image UseResourceImage maps, whatever
// HMODULE the caller names. An HRSRC and the HGLOBAL that LoadResource
// gives are both the address of the resource's data entry in the mapping;
// neither needs releasing, as on Windows, so neither is counted as an open
// handle.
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
#include "platform/code_page.h"
#include "platform/resource_image.h"
#include "platform/win32.h"
#include "platform/posix/resource_directory.h"

namespace {

using platform::internal::ResourceDirectory;
using platform::internal::ResourceKey;
using platform::internal::ResourceSpan;

struct Image {
  const uint8_t* base = nullptr;  // null: no image in use
  size_t size = 0;
  ResourceDirectory directory;
  // The resource LockResource handed out last, whose pages go back to the
  // file when the next one is locked: one payload resident at a time.
  ResourceSpan locked = {0, 0};
};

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

void Advise(const ResourceSpan& span, int advice) {
  if (span.size == 0) return;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(Current().base + span.offset);
  const uintptr_t first = begin & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), begin + span.size - first, advice);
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
  const size_t size = static_cast<size_t>(st.st_size);
  void* mapped = nullptr;
  if (size > 0) {
    mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  const int mapError = errno;
  close(fd);
  if (mapped == MAP_FAILED) {
    SetProblem(problem, std::string("cannot be mapped: ") + std::strerror(mapError));
    return false;
  }
  ResourceDirectory directory;
  std::string phrase;
  if (!directory.Check(static_cast<const uint8_t*>(mapped), size, &phrase)) {
    if (mapped) munmap(mapped, size);
    SetProblem(problem, phrase);
    return false;
  }
  ForgetResourceImage();
  Image& image = Current();
  image.base = static_cast<const uint8_t*>(mapped);
  image.size = size;
  image.directory = std::move(directory);
  return true;
}

void ForgetResourceImage() {
  Image& image = Current();
  if (!image.base) return;
  munmap(const_cast<uint8_t*>(image.base), image.size);
  image = Image();
}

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
  return const_cast<uint8_t*>(image.base + entry);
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
  Image& image = Current();
  const ResourceSpan span = image.directory.SpanOf(entry);
  // The caller copies it whole: the last one's pages go back, and this
  // one's are mapped in one call rather than one fault each.
  if (image.locked.offset != span.offset || image.locked.size != span.size) {
    Advise(image.locked, MADV_DONTNEED);
  }
  Advise(span, MADV_POPULATE_READ);
  image.locked = span;
  // Resource bytes are read-only, as in a mapped image.
  return const_cast<uint8_t*>(image.base + span.offset);
}
