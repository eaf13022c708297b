// The pieces the fuzzers build Win32 paths from, in one place: the fuzzers
// use them, and the Windows builds' test of where paths land
// (tests/paths/wine_paths.py, through fuzz_seed_paths) has Wine judge
// paths made of the same pieces and the whole-run fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace path_pieces {

// host_input_fuzz.cc's pieces (code page 932), any run of which is a path.
// clang-format off
inline const char* const kHostInput[] = {
    "C:", "D:", "E:", "c:", "d:", "e:", "Z:", "\\", "\\", "/", "..", "..", ".",
    "Game", "GAME", "game", "DLL", "dll", "Dll", "new", "x.", "x..", "x. ", "...", " ",
    "\x83\x5C", "\x83\x5C.", "\\\\server\\share", "\\\\?\\C:", "\x83\x76\x83\x8D",  // ソ, プロ
    "Other", "OTHER", "\\\\.\\D:", "//?/e:", "a<b", "|", "*", "?", "\x01", ":"};
// clang-format on
constexpr size_t kHostInputCount = sizeof kHostInput / sizeof kHostInput[0];

// whole_run_fuzz.cc's directory values are tokens: a byte below 0x20
// stands for a piece (kWholeRun, by number), every other byte for itself.
// kLiteral makes the next byte literal; kRun is a run of 8 * next 'x',
// enough to reach past the value buffer.
constexpr uint8_t kLiteral = 0x1F, kRun = 0x0F;
#define PLOVIK_PIECES_PLOVIK "\x83\x76\x83\x8D\x83\x72\x83\x62\x83\x4E"  // プロビック
// clang-format off
inline const std::string kWholeRun[] = {
    "C:", "\\", "..", "Game", "DLL", "Other", "Games", PLOVIK_PIECES_PLOVIK,    // 0-7
    "\\\\server\\share", "/", "c:", "D:", ".", "GAME", "dll", "",              // 8-15 (15: the run)
    "PLOVIK.vqs", std::string(1, '\0'), "Z:",                                  // 16-18
    "\x83", "\x5C", "\xE9", "\x81\x5C",                                        // 19-22: lead, trail bytes
    "C:\\Game\\", "C:\\Game\\DLL", "\\\\?\\C:\\Game", "Other\\",               // 23-26
    "\\Games\\" PLOVIK_PIECES_PLOVIK, "C:\\Games\\" PLOVIK_PIECES_PLOVIK};     // 27-28
// clang-format on
#undef PLOVIK_PIECES_PLOVIK
constexpr size_t kWholeRunCount = sizeof kWholeRun / sizeof kWholeRun[0];

inline std::string Expand(const std::string& tokens) {
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const uint8_t t = static_cast<uint8_t>(tokens[i]);
    if (t == kLiteral || t == kRun) {
      const uint8_t next = i + 1 < tokens.size() ? static_cast<uint8_t>(tokens[++i]) : 0;
      out += t == kLiteral ? std::string(1, static_cast<char>(next)) : std::string(8u * next, 'x');
    } else if (t < kWholeRunCount) {
      out += kWholeRun[t];
    } else {
      out += static_cast<char>(t);
    }
  }
  return out;
}

// The whole-run fuzzer's input as it reads it, a byte at a time (zero
// past the end).
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Where the directory values start in a whole-run input: after the tree,
// the targets, the answer and the fault (whole_run_fuzz.cc).
constexpr int kValuesAt = 8;

// A directory value: a kind byte (0 absent, else the type 1 + (kind - 1) %
// 4), a length byte and that many bytes of tokens.
struct Value {
  int kind = 0;  // 0: absent
  std::string bytes;
};

inline Value ReadValue(Input& in) {
  Value value;
  value.kind = in.Byte();
  const uint8_t length = in.Byte();
  std::string tokens;
  for (int i = 0; i < length; ++i) tokens += static_cast<char>(in.Byte());
  if (value.kind != 0) value.bytes = Expand(tokens);
  return value;
}

}  // namespace path_pieces
