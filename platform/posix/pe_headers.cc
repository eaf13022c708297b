#include "platform/pe_headers.h"

namespace platform {
namespace {

// PE/COFF layout: offsets into the headers.
constexpr uint64_t kDosHeaderSize = 64;
constexpr uint64_t kNewHeaderOffset = 0x3C;  // e_lfanew
constexpr uint64_t kCoffHeaderSize = 20;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryEntrySize = 8;
// In the optional header: CheckSum, and NumberOfRvaAndSizes, after which
// the data directories follow (PE32+ has 8-byte ImageBase and stack and
// heap sizes, and no BaseOfData).
constexpr uint64_t kChecksumAt = 64;
constexpr uint64_t kCountAtPe32 = 92;
constexpr uint64_t kCountAtPe32Plus = 108;

constexpr char kNoImage[] = "is no PE image";
constexpr char kTruncated[] = "is truncated";

bool Fail(const char* phrase, const char** problem) {
  *problem = phrase;
  return false;
}

}  // namespace

// Every sum below is taken in 64 bits, where no 32-bit field can overflow.
bool ReadPeHeaders(const uint8_t* bytes, size_t size, PeHeaders* headers, const char** problem) {
  *headers = PeHeaders();
  if (size < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return Fail(kNoImage, problem);
  const uint64_t pe = PeU32(bytes + kNewHeaderOffset);
  if (pe + 4 > size || PeU32(bytes + pe) != 0x00004550u)
    return Fail(kNoImage, problem);  // "PE\0\0"
  const uint64_t coff = pe + 4;
  if (coff + kCoffHeaderSize + 2 > size) return Fail(kTruncated, problem);
  const uint64_t sections = PeU16(bytes + coff + 2);
  const uint64_t optionalSize = PeU16(bytes + coff + 16);
  const uint64_t optional = coff + kCoffHeaderSize;
  if (optionalSize < 2) return Fail(kNoImage, problem);
  if (optional + optionalSize > size) return Fail(kTruncated, problem);
  uint64_t countAt;
  const uint16_t magic = PeU16(bytes + optional);
  if (magic == kPe32) {
    countAt = kCountAtPe32;
  } else if (magic == kPe32Plus) {
    countAt = kCountAtPe32Plus;
  } else {
    return Fail(kNoImage, problem);
  }
  const uint64_t table = optional + optionalSize;
  if (table + sections * kSectionHeaderSize > size) return Fail(kTruncated, problem);
  headers->optional = optional;
  headers->optionalEnd = table;
  if (kChecksumAt + 4 <= optionalSize) headers->checksum = optional + kChecksumAt;
  headers->sections = table;
  headers->sectionCount = static_cast<uint32_t>(sections);
  // As the loader reads them: the entries the header counts, as far as it
  // holds them.
  if (countAt + 4 <= optionalSize) {
    const uint64_t held = (optionalSize - countAt - 4) / kDirectoryEntrySize;
    const uint64_t counted = PeU32(bytes + optional + countAt);
    headers->directories = optional + countAt + 4;
    headers->directoryCount = static_cast<uint32_t>(counted < held ? counted : held);
  }
  return true;
}

bool DataDirectoryEntry(const PeHeaders& headers, uint32_t index, uint64_t* entry) {
  if (index >= headers.directoryCount) return false;
  *entry = headers.directories + uint64_t{index} * kDirectoryEntrySize;
  return true;
}

}  // namespace platform
