// A tiny PE32 image written field by field from the PE/COFF layout, apart
// from the layer's reader: one resource (type, name, language) in a
// ".rsrc" section, every field at an offset the test can patch to make the
// image broken in one known way. Or the same as a PE32+ (64-bit) image,
// whose optional header is longer (the offsets below are PE32's).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/scratch_dir.h"

namespace testing_support {

struct TinyImage {
  // File offsets of the fields a test patches.
  static constexpr uint32_t kNewHeaderOffset = 0x3C;  // e_lfanew
  static constexpr uint32_t kSignature = 0x80;        // "PE\0\0"
  static constexpr uint32_t kOptionalHeader = kSignature + 24;
  static constexpr uint32_t kResourceRva = kOptionalHeader + 96 + 2 * 8;
  static constexpr uint32_t kResourceSize = kResourceRva + 4;
  static constexpr uint32_t kSection = 0x200;  // the section's bytes in the file
  static constexpr uint32_t kSectionRva = 0x1000;
  // Offsets inside the section (the resource directory's own offsets).
  static constexpr uint32_t kRootTable = 0x00;
  static constexpr uint32_t kTypeEntry = 0x10;  // the root's one entry: the type
  static constexpr uint32_t kNameTable = 0x18;
  static constexpr uint32_t kNameEntry = 0x28;
  static constexpr uint32_t kLanguageTable = 0x30;
  static constexpr uint32_t kLanguageEntry = 0x40;
  static constexpr uint32_t kDataEntry = 0x48;
  static constexpr uint32_t kTypeName = 0x58;  // length, then UTF-16 units
  static constexpr uint32_t kData = 0x70;

  // Type `type` (upper-case, at most 8 UTF-16 units), name id `name`,
  // language `language`, holding `data` (at most 64 bytes).
  static Bytes Write(const std::u16string& type, uint16_t name, uint16_t language,
                     const std::string& data);
  static Bytes Write64(const std::u16string& type, uint16_t name, uint16_t language,
                       const std::string& data);
  // Stores `value` little-endian at `offset`.
  static void Put32(Bytes* image, uint32_t offset, uint32_t value);
  static void Put16(Bytes* image, uint32_t offset, uint16_t value);
};

}  // namespace testing_support
