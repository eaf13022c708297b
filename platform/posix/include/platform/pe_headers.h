// The headers of a PE image held in memory (the file's bytes as they lie on
// disk), read as Windows' loader reads them: where the optional header, its
// data directories and the section table lie, for PE32 and PE32+ alike.
// The resource reader and the Linux program's checks of the exe both start
// here. Nothing here knows Win32's types, so that a fuzzer can call it on
// any bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Data directories by index.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;

struct PeHeaders {
  uint64_t optional = 0;        // file offset of the optional header
  uint64_t optionalEnd = 0;     // and of its end (SizeOfOptionalHeader)
  uint64_t checksum = 0;        // file offset of CheckSum; 0 when the header is too short
  uint64_t directories = 0;     // file offset of the first data directory
  uint32_t directoryCount = 0;  // entries the header both counts and holds
  uint64_t sections = 0;        // file offset of the section table
  uint32_t sectionCount = 0;
};

// Checks the DOS header, the signature, the COFF header, the optional
// header's magic and that the optional header and section table lie in the
// `size` bytes; false with *problem "is no PE image" or "is truncated".
bool ReadPeHeaders(const uint8_t* bytes, size_t size, PeHeaders* headers, const char** problem);

// The file offset of data directory `index`'s entry (its address, then its
// size); false when the header holds no such entry.
bool DataDirectoryEntry(const PeHeaders& headers, uint32_t index, uint64_t* entry);

inline uint32_t PeU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t PeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace platform
