// A PE image's checksum as Windows' CheckSumMappedFile computes it: the
// file's 16-bit little-endian words added with their carries folded back
// in, the header's own CheckSum field counted as zero, a last odd byte as
// a word of its own, and the file's length added to the 16-bit result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linux_program {

// `checksumAt`: the file offset of the CheckSum field, whose 4 bytes count
// as zero.
uint32_t ImageChecksum(const uint8_t* bytes, size_t size, uint64_t checksumAt);

}  // namespace linux_program
