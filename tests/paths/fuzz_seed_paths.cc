// What the fuzzers build paths from, for wine_paths.py:
//
//   fuzz_seed_paths WHOLE_RUN_SEED...
//
// prints, one a line, "host_input HEX" for each piece of the host-input
// fuzzer, "whole_run HEX" for each piece of the whole-run fuzzer (by
// number), then "value HEX" for each directory value the given whole-run
// inputs hold, expanded as that fuzzer expands it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/path_pieces.h"

namespace {

void Print(const char* label, const std::string& bytes) {
  std::printf("%s ", label);
  for (unsigned char c : bytes) std::printf("%02x", c);
  std::printf("%s\n", bytes.empty() ? "=" : "");
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* piece : path_pieces::kHostInput) Print("host_input", piece);
  for (const std::string& piece : path_pieces::kWholeRun) Print("whole_run", piece);
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "fuzz_seed_paths: cannot read %s\n", argv[i]);
      return 2;
    }
    const std::string data{std::istreambuf_iterator<char>(file), {}};
    path_pieces::Input in(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    for (int skip = 0; skip < path_pieces::kValuesAt; ++skip) in.Byte();
    for (int value = 0; value < 2; ++value) {
      const path_pieces::Value read = path_pieces::ReadValue(in);
      if (read.kind != 0) Print("value", read.bytes);
    }
  }
  return 0;
}
