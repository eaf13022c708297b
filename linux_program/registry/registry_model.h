// HKEY_CURRENT_USER as the registry readers (regedit_export.h,
// wine_registry_file.h) fill it: keys with their values, names and string
// data in code page 932 as the ANSI functions hand them out, and where each
// value was read. The layer is handed its keys from it (layer_setup.h).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/setup.h"
#include "platform/win32.h"

namespace linux_program {

// The largest registry file the program reads.
constexpr size_t kMaxRegistryBytes = 64 << 20;

// A value as a reader read it: the layer's value (platform/setup.h), and
// beside it what only the program needs. Where it was read (1-based), and
// whether its text had a form in code page 932; where it had none, the data
// holds '?' in its place. A value whose bytes did not decode (a lone
// surrogate, a stray byte) has none, and is marked undecodable too.
struct ReadValue : platform::RegistryValue {
  size_t line = 0;
  bool representable = true;
  bool undecodable = false;
};

struct ReadKey {
  std::string path;                   // relative to HKEY_CURRENT_USER, '\'-separated
  std::vector<ReadValue> values;  // in no particular order
  // Each value's place in `values`, by its folded name (platform::FoldRegistryName), so that
  // a key of many values is read in time proportional to them.
  std::unordered_map<std::string, size_t> places;
};

// The keys, by their folded paths: finding one takes logarithmic time, and
// the keys below one lie next to it. Iterating yields ReadKey.
class RegistryKeys {
  using Map = std::map<std::string, ReadKey>;

  template <typename It, typename Key>
  class Iterator {
   public:
    explicit Iterator(It it) : it_(it) {}
    Key& operator*() const { return it_->second; }
    Key* operator->() const { return &it_->second; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return it_ == other.it_; }
    bool operator!=(const Iterator& other) const { return it_ != other.it_; }

   private:
    It it_;
  };

 public:
  using iterator = Iterator<Map::iterator, ReadKey>;
  using const_iterator = Iterator<Map::const_iterator, const ReadKey>;
  iterator begin() { return iterator(byName_.begin()); }
  iterator end() { return iterator(byName_.end()); }
  const_iterator begin() const { return const_iterator(byName_.begin()); }
  const_iterator end() const { return const_iterator(byName_.end()); }
  RegistryKeys() = default;
  RegistryKeys(const RegistryKeys&) = delete;
  RegistryKeys& operator=(const RegistryKeys&) = delete;
  size_t size() const { return byName_.size(); }
  bool empty() const { return byName_.empty(); }
  void clear() {
    byName_.clear();
    last_ = byName_.end();
  }

 private:
  friend ReadKey* FindOrAddKey(RegistryKeys* keys, const std::string& path);
  friend const ReadKey* FindKey(const RegistryKeys& keys, const std::string& path);
  friend void RemoveKeyTree(RegistryKeys* keys, const std::string& path);
  Map byName_;
  // The key found or made last: files list keys mostly in order, and the
  // next one then goes right after it without a search.
  Map::iterator last_ = byName_.end();
};

// True when `path` is `key` itself or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& key);

// The key at `path`, made (without values) when there is none.
ReadKey* FindOrAddKey(RegistryKeys* keys, const std::string& path);
// The key at `path`, or null.
const ReadKey* FindKey(const RegistryKeys& keys, const std::string& path);
// Removes the key at `path` and every key below it.
void RemoveKeyTree(RegistryKeys* keys, const std::string& path);
// The value of `key` named `name`, made (without data) when there is none.
ReadValue* FindOrAddValue(ReadKey* key, const std::string& name);
// The value of `key` named `name`, or null.
const ReadValue* FindValue(const ReadKey& key, const std::string& name);
void RemoveValue(ReadKey* key, const std::string& name);

// Told now and then, between lines, that a reader is still at work: a
// file of 64 MiB takes a while.
class Progress {
 public:
  virtual void StillReading() = 0;

 protected:
  ~Progress() = default;
};

// What a reader keeps. With `keys`, only the keys at those paths, with
// their values; a key below one of them only makes that one exist (as
// creating a subkey creates its parents). Null: every key with its values.
struct ReadScope {
  const std::vector<std::string>* keys = nullptr;
  Progress* progress = nullptr;
};

// The path a reader files the key at `path` under: `path` itself, or the
// kept key it lies below (`*values` false: its values are not kept); null
// when the key is not kept at all.
const std::string* KeptKey(const ReadScope& scope, const std::string& path, bool* values);

// The lines of a text, split at '\n', one at a time: reading holds no more
// than the line at hand. Of text in bytes, each line comes without a
// closing '\r'; of UTF-16LE text (`utf16`), split at the unit '\n', as it
// stands.
class LineReader {
 public:
  LineReader(const std::string& text, size_t from, Progress* progress, bool utf16 = false)
      : text_(text), from_(from), next_(from), progress_(progress), utf16_(utf16) {}
  // The next line into `line`; false after the last (a text ending in
  // '\n' ends in an empty line).
  bool Next(std::string* line);
  // The number of lines given so far: the last one's number, from 1.
  size_t Count() const { return count_; }

 private:
  size_t LineEnd() const;

  const std::string& text_;
  const size_t from_;
  size_t next_;  // where the next line starts; past the end when none is left
  size_t count_ = 0;
  size_t sinceTold_ = 0;  // bytes read since progress was last told
  Progress* progress_;
  const bool utf16_;
};

// Whether data of `type` is text, which the readers convert to the ANSI
// code page.
bool IsStringType(DWORD type);

}  // namespace linux_program
