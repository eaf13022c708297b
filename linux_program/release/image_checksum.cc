// The words are added eight bytes at a time. 2^16 is 1 modulo 2^16 - 1,
// the modulus that folding carries back in computes in, so a 64-bit
// little-endian load counts as its four words and a carry out of 64 bits
// as 1: the folded total is the one the word-by-word sum gives.
#include "linux_program/release/image_checksum.h"

#include <cstring>

namespace linux_program {
namespace {

// Adds with the carry out of 64 bits folded back in.
uint64_t AddFolding(uint64_t sum, uint64_t value) {
  sum += value;
  return sum + (sum < value ? 1 : 0);
}

// The sum of the bytes [begin, end) as words at the file's even offsets.
uint64_t SumRange(const uint8_t* bytes, uint64_t begin, uint64_t end) {
  uint64_t sum = 0;
  uint64_t at = begin;
  // Byte by byte up to an 8-byte boundary; a byte at an odd offset is a
  // word's high half.
  for (; at < end && (at & 7) != 0; ++at) {
    sum = AddFolding(sum, static_cast<uint64_t>(bytes[at]) << (8 * (at & 1)));
  }
  for (; at + 8 <= end; at += 8) {
    uint64_t eight;
    std::memcpy(&eight, bytes + at, 8);  // the host is little-endian, as the file
    sum = AddFolding(sum, eight);
  }
  for (; at < end; ++at) {
    sum = AddFolding(sum, static_cast<uint64_t>(bytes[at]) << (8 * (at & 1)));
  }
  return sum;
}

}  // namespace

uint32_t ImageChecksum(const uint8_t* bytes, size_t size, uint64_t checksumAt) {
  const uint64_t skipBegin = checksumAt < size ? checksumAt : size;
  const uint64_t skipEnd = checksumAt + 4 < size ? checksumAt + 4 : size;
  uint64_t sum = AddFolding(SumRange(bytes, 0, skipBegin), SumRange(bytes, skipEnd, size));
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + size);
}

}  // namespace linux_program
