#include "linux_program/registry/registry_model.h"

#include <iterator>

#include "linux_program/registry/text.h"
#include "platform/setup.h"

namespace linux_program {
namespace {

size_t CharLength(const std::string& s, size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// How far `s` matches `prefix` from its start, names folded as the layer
// folds them, or npos when it does not: `prefix` must also end where a
// character of `s` ends (a lone lead byte ending it is no match for the
// start of a double-byte character).
size_t MatchPrefix(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size() || platform::FoldRegistryName(s).compare(
                                      0, prefix.size(), platform::FoldRegistryName(prefix)) != 0) {
    return std::string::npos;
  }
  size_t i = 0;
  while (i < prefix.size()) i += CharLength(s, i);
  return i == prefix.size() ? i : std::string::npos;
}

}  // namespace

bool IsAtOrBelow(const std::string& path, const std::string& key) {
  if (key.empty()) return true;
  const size_t n = MatchPrefix(path, key);
  return n != std::string::npos && (n == path.size() || path[n] == '\\');
}

ReadKey* FindOrAddKey(RegistryKeys* keys, const std::string& path) {
  std::string folded = platform::FoldRegistryName(path);
  auto& map = keys->byName_;
  auto& last = keys->last_;
  if (last != map.end() && last->first == folded) return &last->second;
  const auto next = last == map.end() ? map.end() : std::next(last);
  if (last != map.end() && last->first < folded && (next == map.end() || folded < next->first)) {
    last = map.emplace_hint(next, std::move(folded), ReadKey{});
    last->second.path = path;
    return &last->second;
  }
  const auto placed = map.emplace(std::move(folded), ReadKey{});
  if (placed.second) placed.first->second.path = path;
  last = placed.first;
  return &last->second;
}

const ReadKey* FindKey(const RegistryKeys& keys, const std::string& path) {
  const auto found = keys.byName_.find(platform::FoldRegistryName(path));
  return found == keys.byName_.end() ? nullptr : &found->second;
}

// Keys below `path` fold to its folded path, a '\' and more, so they sort
// between that and the folded path with ']' (the next byte) after it. Of
// those, a few may not lie below it (a '\' ending a double-byte character).
void RemoveKeyTree(RegistryKeys* keys, const std::string& path) {
  if (path.empty()) {
    keys->clear();
    return;
  }
  // The key found last may be among those removed.
  keys->last_ = keys->byName_.end();
  const std::string folded = platform::FoldRegistryName(path);
  keys->byName_.erase(folded);
  const auto last = keys->byName_.lower_bound(folded + ']');
  for (auto it = keys->byName_.lower_bound(folded + '\\'); it != last;) {
    it = IsAtOrBelow(it->second.path, path) ? keys->byName_.erase(it) : std::next(it);
  }
}

ReadValue* FindOrAddValue(ReadKey* key, const std::string& name) {
  const auto placed = key->places.emplace(platform::FoldRegistryName(name), key->values.size());
  if (!placed.second) return &key->values[placed.first->second];
  key->values.emplace_back();
  key->values.back().name = name;
  return &key->values.back();
}

const ReadValue* FindValue(const ReadKey& key, const std::string& name) {
  const auto found = key.places.find(platform::FoldRegistryName(name));
  return found == key.places.end() ? nullptr : &key.values[found->second];
}

// The last value takes the removed one's place.
void RemoveValue(ReadKey* key, const std::string& name) {
  const auto found = key->places.find(platform::FoldRegistryName(name));
  if (found == key->places.end()) return;
  const size_t place = found->second;
  key->places.erase(found);
  if (place + 1 != key->values.size()) {
    key->values[place] = std::move(key->values.back());
    key->places[platform::FoldRegistryName(key->values[place].name)] = place;
  }
  key->values.pop_back();
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

const std::string* KeptKey(const ReadScope& scope, const std::string& path, bool* values) {
  *values = true;
  if (!scope.keys) return &path;
  for (const std::string& kept : *scope.keys) {
    if (!IsAtOrBelow(path, kept)) continue;
    if (platform::EqualNoCase(path, kept)) return &path;
    *values = false;
    return &kept;
  }
  return nullptr;
}

// Where the line starting at next_ ends: at the '\n' (of UTF-16, at a
// unit's place and followed by its zero byte), or at the text's end.
size_t LineReader::LineEnd() const {
  for (size_t at = text_.find('\n', next_); at != std::string::npos;
       at = text_.find('\n', at + 1)) {
    if (!utf16_ || ((at - from_) % 2 == 0 && at + 1 < text_.size() && text_[at + 1] == '\0')) {
      return at;
    }
  }
  return text_.size();
}

bool LineReader::Next(std::string* line) {
  if (next_ > text_.size()) return false;
  // Progress is told every MiB, a line counting 256 bytes more than it
  // holds: every 4,096 short lines.
  constexpr size_t kTellEvery = 1 << 20;
  const size_t end = LineEnd();
  line->assign(text_, next_, end - next_);
  if (!utf16_ && !line->empty() && line->back() == '\r') line->pop_back();
  sinceTold_ += end - next_ + 256;
  if (progress_ && sinceTold_ >= kTellEvery) {
    sinceTold_ = 0;
    progress_->StillReading();
  }
  next_ = end + (utf16_ ? 2 : 1);
  ++count_;
  return true;
}

}  // namespace linux_program
