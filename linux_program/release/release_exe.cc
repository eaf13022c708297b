// The exe's payloads must all be there before anything is asked: the driver
// would find a missing one only after writing the rows before it.
#include "linux_program/release/release_exe.h"

#include <cstdint>

#include "platform/resource_image.h"
#include "platform/win32.h"
#include "updater/payload_table.h"

namespace linux_program {
namespace {

// The version block's resource: type RT_VERSION, id 1.
const LPCSTR kVersionType = MAKEINTRESOURCEA(16);
constexpr WORD kVersionId = 1;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;

uint32_t Dword(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool UseReleaseExe(const char* path, std::string* problem) {
  if (!platform::UseResourceImage(path, problem)) return false;
  for (const PayloadEntry& row : kPayloadTable) {
    if (FindResourceA(nullptr, MAKEINTRESOURCEA(row.resourceId), row.resourceType)) continue;
    const char* file = row.fileName[0] == '\\' ? row.fileName + 1 : row.fileName;
    *problem = std::string("carries no resource ") + row.resourceType + " " +
               std::to_string(row.resourceId) + " (" + file + ")";
    platform::ForgetResourceImage();
    return false;
  }
  return true;
}

std::string ReleaseFileVersion() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kVersionId), kVersionType);
  if (!found) return "";
  const DWORD size = SizeofResource(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* block = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  // VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO"
  // in UTF-16 with its terminator, padding to 32 bits, VS_FIXEDFILEINFO.
  if (!block || size < 6) return "";
  DWORD at = 6;
  while (at + 2 <= size && Word(block + at) != 0) at += 2;
  at = (at + 2 + 3) & ~3u;
  if (Word(block + 2) < 52 || at + 52 > size || Dword(block + at) != kFixedInfoSignature) {
    return "";
  }
  const uint32_t ms = Dword(block + at + 8);
  const uint32_t ls = Dword(block + at + 12);
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
         std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

void ForgetReleaseExe() { platform::ForgetResourceImage(); }

}  // namespace linux_program
