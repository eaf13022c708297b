// The resource directory of a PE image held in memory (the file's bytes as
// they lie on disk), checked whole once and then searched as Windows'
// loader searches it: type, then name, then language. Nothing here knows
// Win32's types, so that a fuzzer can call it on any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace internal {

// A resource type or name: a 16-bit id, or a UTF-16 name compared code unit
// by code unit (Windows stores names upper-cased; the caller upper-cases
// the name it asks for).
struct ResourceKey {
  bool isId;
  uint16_t id;
  std::u16string name;
};

// Where a resource's bytes lie in the file.
struct ResourceSpan {
  uint64_t offset;
  uint32_t size;
};

class ResourceDirectory {
 public:
  // Checks the image's headers and its whole resource directory against
  // the `size` bytes at `bytes`; false with *problem one short phrase
  // ("is no PE image", "its resource directory loops", ...). An image
  // without a resource directory passes and holds no resource. After a
  // pass, Find and SpanOf read only what was checked.
  bool Check(const uint8_t* bytes, size_t size, std::string* problem);

  // The file offset of the data entry that Windows finds for `type` and
  // `name`, trying `languages` in order and then the name's first entry;
  // false when there is none.
  bool Find(const ResourceKey& type, const ResourceKey& name, const uint16_t* languages,
            size_t languageCount, uint64_t* entry) const;
  // Whether `entry` is the file offset of one of the checked data entries.
  bool IsDataEntry(uint64_t entry) const;
  // The bytes the data entry at `entry` (one IsDataEntry accepts) names.
  ResourceSpan SpanOf(uint64_t entry) const;

 private:
  bool CheckHeaders(std::string* problem);
  bool CheckDirectory(uint32_t offset, int level, std::set<uint32_t>* seen, std::string* problem);
  bool CheckEntry(uint32_t directory, uint32_t index, int level, std::set<uint32_t>* seen,
                  std::string* problem);
  // The root-relative offset of the directory or data entry that the
  // entry for `key` in the directory at `directory` points at.
  bool FindEntry(uint32_t directory, const ResourceKey& key, uint32_t* target) const;
  bool FindId(uint32_t directory, uint16_t id, uint32_t* target) const;
  int CompareName(const std::u16string& name, uint32_t nameOffset) const;
  uint32_t U32(uint64_t at) const;
  uint16_t U16(uint64_t at) const;

  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  uint64_t root_ = 0;  // file offset of the root directory
  uint32_t rootRva_ = 0;
  uint32_t length_ = 0;                // bytes of the resource directory's range
  std::vector<uint64_t> dataEntries_;  // file offsets, ascending
};

}  // namespace internal
}  // namespace platform
