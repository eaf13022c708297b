// Holds a file open as a running game holds its own: for reading, sharing
// only reading. Prints "held" once it is open, keeps it for the given
// milliseconds and ends.
//
//     hold_file.exe PATH MILLISECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file =
      CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("not opened: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(std::strtoul(argv[2], nullptr, 10));
  CloseHandle(file);
  return 0;
}
