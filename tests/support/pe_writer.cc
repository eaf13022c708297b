#include "tests/support/pe_writer.h"

namespace testing_support {

constexpr uint32_t kSectionSize = 0x200;
constexpr uint32_t kSubdirectory = 0x80000000u;

void TinyImage::Put32(Bytes* image, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*image)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void TinyImage::Put16(Bytes* image, uint32_t offset, uint16_t value) {
  (*image)[offset] = static_cast<uint8_t>(value);
  (*image)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

namespace {

Bytes WriteImage(bool plus, const std::u16string& type, uint16_t name, uint16_t language,
                 const std::string& data) {
  using T = TinyImage;
  constexpr uint32_t kNewHeaderOffset = T::kNewHeaderOffset, kSignature = T::kSignature,
                     kOptionalHeader = T::kOptionalHeader, kSection = T::kSection,
                     kSectionRva = T::kSectionRva, kRootTable = T::kRootTable,
                     kTypeEntry = T::kTypeEntry, kNameTable = T::kNameTable,
                     kNameEntry = T::kNameEntry, kLanguageTable = T::kLanguageTable,
                     kLanguageEntry = T::kLanguageEntry, kDataEntry = T::kDataEntry,
                     kTypeName = T::kTypeName, kData = T::kData;
  const auto Put16 = T::Put16;
  const auto Put32 = T::Put32;
  Bytes image(kSection + kSectionSize, 0);
  // DOS header: "MZ" and the offset of the PE header.
  image[0] = 'M';
  image[1] = 'Z';
  Put32(&image, kNewHeaderOffset, kSignature);
  image[kSignature] = 'P';
  image[kSignature + 1] = 'E';
  // COFF header: i386 (x86-64), one section, a PE32 optional header of
  // 224 bytes (PE32+: 240), an executable DLL.
  const uint32_t coff = kSignature + 4;
  const uint32_t optionalSize = plus ? 240 : 224;
  Put16(&image, coff, plus ? 0x8664 : 0x14C);
  Put16(&image, coff + 2, 1);
  Put16(&image, coff + 16, static_cast<uint16_t>(optionalSize));
  Put16(&image, coff + 18, plus ? 0x2022 : 0x2102);
  // Optional header: PE32 (PE32+), alignments, sizes, 16 data directories.
  const uint32_t opt = kOptionalHeader;
  Put16(&image, opt, plus ? 0x20B : 0x10B);
  if (plus) {
    Put32(&image, opt + 28, 0x80000000);  // image base, 64 bits from opt + 24
    // Stack and heap sizes, 64 bits each, where PE32 holds its data
    // directories' count and first entries.
    Put32(&image, opt + 72, 0x100000);
    Put32(&image, opt + 80, 0x1000);
    Put32(&image, opt + 88, 0x100000);
    Put32(&image, opt + 96, 0x1000);
  } else {
    Put32(&image, opt + 28, 0x10000000);  // image base
  }
  Put32(&image, opt + 32, 0x1000);    // section alignment
  Put32(&image, opt + 36, 0x200);     // file alignment
  Put16(&image, opt + 40, 4);         // OS version 4.0
  Put16(&image, opt + 48, 4);         // subsystem version 4.0
  Put32(&image, opt + 56, 0x2000);    // size of image
  Put32(&image, opt + 60, kSection);  // size of headers
  Put16(&image, opt + 68, 2);         // GUI subsystem
  const uint32_t directories = opt + (plus ? 112 : 96);
  Put32(&image, directories - 4, 16);
  Put32(&image, directories + 2 * 8, kSectionRva);
  Put32(&image, directories + 2 * 8 + 4, kSectionSize);
  // The section header.
  const uint32_t section = opt + optionalSize;
  const char sectionName[] = ".rsrc";
  for (int i = 0; sectionName[i]; ++i) image[section + i] = static_cast<uint8_t>(sectionName[i]);
  Put32(&image, section + 8, kSectionSize);   // virtual size
  Put32(&image, section + 12, kSectionRva);   // virtual address
  Put32(&image, section + 16, kSectionSize);  // raw size
  Put32(&image, section + 20, kSection);      // raw offset
  Put32(&image, section + 36, 0x40000040);    // initialised data, readable
  // The resource tree, one table per level, each with one entry.
  const uint32_t s = kSection;
  Put16(&image, s + kRootTable + 12, 1);  // one named entry
  Put32(&image, s + kTypeEntry, kSubdirectory | kTypeName);
  Put32(&image, s + kTypeEntry + 4, kSubdirectory | kNameTable);
  Put16(&image, s + kNameTable + 14, 1);  // one id entry
  Put32(&image, s + kNameEntry, name);
  Put32(&image, s + kNameEntry + 4, kSubdirectory | kLanguageTable);
  Put16(&image, s + kLanguageTable + 14, 1);
  Put32(&image, s + kLanguageEntry, language);
  Put32(&image, s + kLanguageEntry + 4, kDataEntry);
  Put32(&image, s + kDataEntry, kSectionRva + kData);
  Put32(&image, s + kDataEntry + 4, static_cast<uint32_t>(data.size()));
  Put16(&image, s + kTypeName, static_cast<uint16_t>(type.size()));
  for (size_t i = 0; i < type.size(); ++i) {
    Put16(&image, static_cast<uint32_t>(s + kTypeName + 2 + 2 * i), type[i]);
  }
  for (size_t i = 0; i < data.size(); ++i) {
    image[s + kData + i] = static_cast<uint8_t>(data[i]);
  }
  return image;
}

}  // namespace

Bytes TinyImage::Write(const std::u16string& type, uint16_t name, uint16_t language,
                       const std::string& data) {
  return WriteImage(false, type, name, language, data);
}

Bytes TinyImage::Write64(const std::u16string& type, uint16_t name, uint16_t language,
                         const std::string& data) {
  return WriteImage(true, type, name, language, data);
}

}  // namespace testing_support
