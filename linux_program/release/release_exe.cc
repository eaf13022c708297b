// The exe is checked whole before anything is asked: the driver would find
// a missing payload only after writing the rows before it, and a damaged
// or incomplete download would be written into the game. The bytes
// checked are the bytes written: the layer holds them from its one read.
#include "linux_program/release/release_exe.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "linux_program/release/image_checksum.h"
#include "platform/pe_headers.h"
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

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
  return text;
}

// The header's checksum, when it has one, against the bytes: a download cut
// short or damaged sums otherwise.
bool ChecksumHolds(const platform::ImageBytes& image, const platform::PeHeaders& headers,
                   std::string* problem) {
  if (headers.checksum == 0) return true;
  const uint32_t stated = platform::PeU32(image.data + headers.checksum);
  if (stated == 0) return true;  // none given
  const uint32_t summed = ImageChecksum(image.data, image.size, headers.checksum);
  if (summed == stated) return true;
  *problem = "is damaged or incomplete: its header's checksum is " + Hex32(stated) +
             ", its bytes sum to " + Hex32(summed);
  return false;
}

// The payload's file name, without the path's leading '\'.
const char* FileOf(const PayloadEntry& row) {
  return row.fileName[0] == '\\' ? row.fileName + 1 : row.fileName;
}

// Every payload there, and not empty (the layer has checked that each lies
// inside the file).
bool PayloadsPresent(std::string* problem) {
  for (const PayloadEntry& row : kPayloadTable) {
    const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(row.resourceId), row.resourceType);
    if (found && SizeofResource(nullptr, found) > 0) continue;
    *problem = std::string(found ? "carries an empty resource " : "carries no resource ") +
               row.resourceType + " " + std::to_string(row.resourceId) + " (" + FileOf(row) + ")";
    return false;
  }
  return true;
}

bool CheckWhole(const std::string& pinnedPem, Signer* signer, std::string* problem) {
  const platform::ImageBytes image = platform::ResourceImageBytes();
  platform::PeHeaders headers;
  const char* phrase;
  if (!platform::ReadPeHeaders(image.data, image.size, &headers, &phrase)) {
    *problem = phrase;
    return false;
  }
  return ChecksumHolds(image, headers, problem) &&
         CheckSignature(image.data, image.size, headers, pinnedPem, signer, problem) &&
         PayloadsPresent(problem);
}

}  // namespace

bool UseReleaseExe(const char* path, const std::string& pinnedPem, Signer* signer,
                   std::string* problem) {
  *signer = Signer();
  if (!platform::UseResourceImage(path, problem)) return false;
  if (CheckWhole(pinnedPem, signer, problem)) return true;
  platform::ForgetResourceImage();
  return false;
}

std::string PayloadNotLoaded(int row) {
  const PayloadEntry& payload = kPayloadTable[row];
  return std::string("its resource ") + payload.resourceType + " " +
         std::to_string(payload.resourceId) + " (" + FileOf(payload) +
         ") could not be loaded: out of memory";
}

std::string SignatureText(const Signer& signer, bool pinned) {
  if (!signer.present) return "not signed";
  std::string text = "signed by \"" + signer.name + "\"";
  if (pinned) text += " with the maker's certificate";
  if (!signer.timeStamp.empty()) text += ", time-stamped " + signer.timeStamp;
  return text;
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
