// The Linux program's checks of the exe alone, as it makes them before its
// question (linux_program/release_exe.h): read whole, checksum, signature,
// payloads. bench.py times it against sha256sum of the same file.
//
//   check_exe EXE
#include <cstdio>
#include <string>

#include "linux_program/release/release_exe.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_exe EXE\n");
    return 2;
  }
  linux_program::Signer signer;
  std::string problem;
  if (!linux_program::UseReleaseExe(argv[1], "", &signer, &problem)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
    return 6;
  }
  std::printf("%s\n", linux_program::SignatureText(signer, false).c_str());
  linux_program::ForgetReleaseExe();
  return 0;
}
