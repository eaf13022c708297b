/*
 * Validates a PE image's resource directory once and then looks resources up in it, reading the
 * held bytes little-endian through U16 and U32. Check first clears all state. CheckHeaders then
 * locates the directory's range through the data directory and the section table, and records its
 * file offset, RVA and length. CheckDirectory and CheckEntry then recurse over the three-level
 * tree and collect every data entry's file offset. Find, FindEntry, FindId and CompareName
 * binary-search only tables that passed, and IsDataEntry and SpanOf let callers vet and resolve a
 * data entry. The bytes passed to Check must outlive every later call.
 */
#include "platform/posix/resource_directory.h"

#include <algorithm>

#include "platform/pe_headers.h"

namespace platform {
namespace internal {
namespace {

// A section header's virtual address, raw size and raw offset lie at bytes 12, 16 and 20 of its
// 40.
constexpr uint64_t kSectionHeaderSize = 40;
// A resource directory table's header, and each of its entries.
constexpr uint64_t kTableHeaderSize = 16;
constexpr uint64_t kEntrySize = 8;
// Only the first eight bytes of a data entry are read: its RVA, then its size.
constexpr uint64_t kDataEntrySize = 16;
// Set in a name field, the rest is a string's root-relative offset; set in a target field, the
// rest is a subtable's offset.
constexpr uint32_t kHighBit = 0x80000000u;
// The levels of the tree: types, then names, then languages.
constexpr int kLanguageLevel = 2;

constexpr char kTruncated[] = "is truncated";
constexpr char kOutsideFile[] = "its resource directory points outside the file";
constexpr char kOutsideSection[] = "its resource directory points outside the resource section";
constexpr char kLoops[] = "its resource directory loops";
constexpr char kMalformed[] = "its resource directory is malformed";
constexpr char kNameOverruns[] = "a resource name overruns the file";
constexpr char kSizeOverruns[] = "a resource's size overruns the file";

bool Fail(const char* phrase, std::string* problem) {
  *problem = phrase;
  return false;
}

}  // namespace

// Reads no bounds: the caller keeps at + 3 below size_, which the checks prove before each read
// from the tree.
uint32_t ResourceDirectory::U32(uint64_t at) const {
  return uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8 | uint32_t{bytes_[at + 2]} << 16 |
         uint32_t{bytes_[at + 3]} << 24;
}

uint16_t ResourceDirectory::U16(uint64_t at) const {
  return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

// Every field is reset first, so a failed or repeated call leaves nothing of an earlier image.
bool ResourceDirectory::Check(const uint8_t* bytes, size_t size, std::string* problem) {
  bytes_ = bytes;
  size_ = size;
  root_ = 0;
  rootRva_ = 0;
  length_ = 0;
  dataEntries_.clear();
  if (!CheckHeaders(problem)) return false;
  // Zero length means CheckHeaders found no directory; Find then returns false for every key.
  if (length_ == 0) return true;  // no resources
  std::set<uint32_t> seen;
  if (!CheckDirectory(0, 0, &seen, problem)) {
    // Cleared so that after a failure Find refuses everything and IsDataEntry accepts nothing.
    dataEntries_.clear();
    length_ = 0;
    return false;
  }
  // Several language entries may point at one data entry; sorting also gives IsDataEntry its
  // binary search.
  std::sort(dataEntries_.begin(), dataEntries_.end());
  dataEntries_.erase(std::unique(dataEntries_.begin(), dataEntries_.end()), dataEntries_.end());
  return true;
}

// Every sum below is taken in 64 bits, where no 32-bit field can overflow.
bool ResourceDirectory::CheckHeaders(std::string* problem) {
  PeHeaders headers;
  const char* phrase;
  if (!ReadPeHeaders(bytes_, size_, &headers, &phrase)) return Fail(phrase, problem);
  // As the loader reads it: no resource directory unless the header counts
  // it and holds it.
  uint64_t entry;
  if (!DataDirectoryEntry(headers, kResourceDirectory, &entry)) return true;
  const uint32_t rva = U32(entry);
  const uint32_t length = U32(entry + 4);
  // Either field zero means no directory, which passes.
  if (rva == 0 || length == 0) return true;
  // The section whose bytes in the file hold the whole range.
  for (uint64_t s = 0; s < headers.sectionCount; ++s) {
    const uint64_t header = headers.sections + s * kSectionHeaderSize;
    const uint64_t address = U32(header + 12);
    const uint64_t rawSize = U32(header + 16);
    const uint64_t rawOffset = U32(header + 20);
    // Only a section whose raw bytes hold the directory's first byte can hold the directory.
    if (rva < address || rva >= address + rawSize) continue;
    // For example, address 0x1000, raw size 0x200, RVA 0x1100 and length 0x200 end at 0x1300, past
    // 0x1200.
    if (uint64_t{rva} + length > address + rawSize) return Fail(kOutsideFile, problem);
    // With raw offset 0x400 that RVA lies at file offset 0x500, and 0x500 + length must not pass
    // size_.
    const uint64_t offset = rawOffset + (rva - address);
    if (offset + length > size_) return Fail(kTruncated, problem);
    root_ = offset;
    rootRva_ = rva;
    length_ = length;
    return true;
  }
  return Fail(kOutsideFile, problem);
}

bool ResourceDirectory::CheckDirectory(uint32_t offset, int level, std::set<uint32_t>* seen,
                                       std::string* problem) {
  if (offset + kTableHeaderSize > length_) return Fail(kOutsideSection, problem);
  // Any table reached a second time fails, even when it is shared rather than part of a cycle.
  if (!seen->insert(offset).second) return Fail(kLoops, problem);
  // Named entries, counted at byte 12, come before id entries, counted at byte 14.
  const uint64_t count = uint64_t{U16(root_ + offset + 12)} + U16(root_ + offset + 14);
  // For example, two entries in a table at 0x18 need 0x18 + 16 + 16 = 0x38 bytes within the range.
  if (offset + kTableHeaderSize + count * kEntrySize > length_) {
    return Fail(kOutsideSection, problem);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!CheckEntry(offset, i, level, seen, problem)) return false;
  }
  return true;
}

bool ResourceDirectory::CheckEntry(uint32_t directory, uint32_t index, int level,
                                   std::set<uint32_t>* seen, std::string* problem) {
  const uint64_t at = root_ + directory + kTableHeaderSize + index * kEntrySize;
  const uint32_t name = U32(at);
  const uint32_t data = U32(at + 4);
  // Named entries come first, as many as the table's header says; the
  // loader takes each of them for a name and every later one for an id.
  const bool named = index < U16(root_ + directory + 12);
  if (named != ((name & kHighBit) != 0)) return Fail(kMalformed, problem);
  if (named) {
    // A name is a 16-bit count followed by that many UTF-16 units: count 4 at 0x80 needs 0x80 + 2
    // + 8 = 0x8A bytes.
    const uint64_t string = name & ~kHighBit;
    if (string + 2 > length_) return Fail(kNameOverruns, problem);
    if (string + 2 + 2 * uint64_t{U16(root_ + string)} > length_) {
      return Fail(kNameOverruns, problem);
    }
  }
  const uint32_t target = data & ~kHighBit;
  // Types and names must lead to subtables; this bounds the recursion at three levels.
  if (level < kLanguageLevel) {
    if (!(data & kHighBit)) return Fail(kMalformed, problem);
    return CheckDirectory(target, level + 1, seen, problem);
  }
  // A language's entry must be data: a table here would start the walk
  // over.
  if (data & kHighBit) return Fail(kLoops, problem);
  if (target + kDataEntrySize > length_) return Fail(kOutsideSection, problem);
  const uint32_t rva = U32(root_ + target);
  const uint32_t size = U32(root_ + target + 4);
  // The resource's bytes must lie within the directory's own range, so SpanOf never leaves the
  // checked bytes.
  if (rva < rootRva_ || rva - rootRva_ > length_) return Fail(kOutsideSection, problem);
  if (uint64_t{rva - rootRva_} + size > length_) return Fail(kSizeOverruns, problem);
  // This is the same file offset that Find returns, so IsDataEntry can match it exactly.
  dataEntries_.push_back(root_ + target);
  return true;
}

// Only the final stored unit or the asked name's end decides a tie. Asking "ABCD" against stored
// "ABC" returns 'C' - 'C' = 0, and FindEntry then rejects the match because the lengths differ.
int ResourceDirectory::CompareName(const std::u16string& name, uint32_t nameOffset) const {
  // The loader's strncmpW(name, stored, stored length): it stops at the
  // first difference or at the end of the name asked for.
  const uint64_t stored = root_ + nameOffset + 2;
  const uint32_t length = U16(root_ + nameOffset);
  for (uint32_t i = 0; i < length; ++i) {
    // Past its end the asked name reads as 0.
    const int a = i < name.size() ? name[i] : 0;
    const int b = U16(stored + 2 * i);
    if (i + 1 == length || a == 0 || a != b) return a - b;
  }
  return 0;
}

bool ResourceDirectory::FindId(uint32_t directory, uint16_t id, uint32_t* target) const {
  const uint64_t entries = root_ + directory + kTableHeaderSize;
  int low = U16(root_ + directory + 12);
  // With no id entries high is low - 1, and the loop never runs.
  int high = low + U16(root_ + directory + 14) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const uint16_t found = U16(entries + middle * kEntrySize);
    if (found == id) {
      *target = U32(entries + middle * kEntrySize + 4) & ~kHighBit;
      return true;
    }
    if (found > id) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return false;
}

// Binary search, as the loader does it: a table out of order hides entries.
bool ResourceDirectory::FindEntry(uint32_t directory, const ResourceKey& key,
                                  uint32_t* target) const {
  if (key.isId) return FindId(directory, key.id, target);
  const uint64_t entries = root_ + directory + kTableHeaderSize;
  int low = 0;
  // Names occupy indexes 0 through named count - 1, ahead of the ids.
  int high = U16(root_ + directory + 12) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const uint32_t nameOffset = U32(entries + middle * kEntrySize) & ~kHighBit;
    const int order = CompareName(key.name, nameOffset);
    // Order 0 alone can mean that the asked name is longer than the stored one.
    if (order == 0 && key.name.size() == U16(root_ + nameOffset)) {
      *target = U32(entries + middle * kEntrySize + 4) & ~kHighBit;
      return true;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return false;
}

bool ResourceDirectory::Find(const ResourceKey& type, const ResourceKey& name,
                             const uint16_t* languages, size_t languageCount,
                             uint64_t* entry) const {
  if (length_ == 0) return false;
  uint32_t names, languageTable, data;
  // The type is looked up at the root, then the name in the type's subtable, giving that name's
  // language table.
  if (!FindEntry(0, type, &names) || !FindEntry(names, name, &languageTable)) return false;
  for (size_t i = 0; i < languageCount; ++i) {
    if (FindId(languageTable, languages[i], &data)) {
      *entry = root_ + data;
      return true;
    }
  }
  // None of those: the first entry, whatever its language.
  const uint32_t count =
      uint32_t{U16(root_ + languageTable + 12)} + U16(root_ + languageTable + 14);
  // A language table may hold no entries and still pass Check.
  if (count == 0) return false;
  *entry = root_ + (U32(root_ + languageTable + kTableHeaderSize + 4) & ~kHighBit);
  return true;
}

bool ResourceDirectory::IsDataEntry(uint64_t entry) const {
  return std::binary_search(dataEntries_.begin(), dataEntries_.end(), entry);
}

ResourceSpan ResourceDirectory::SpanOf(uint64_t entry) const {
  // File offset = root_ + (RVA - rootRva_): with root_ 0x600, rootRva_ 0x5000 and RVA 0x5040 this
  // gives 0x640.
  return {root_ + (U32(entry) - rootRva_), U32(entry + 4)};
}

}  // namespace internal
}  // namespace platform
