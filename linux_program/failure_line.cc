#include "linux_program/failure_line.h"

#include <cstring>

#include "codepage.h"
#include "platform/diagnostics.h"

namespace linux_program {
namespace {

// Code page 932 text for the terminal.
std::string Readable(const std::string& cp932) {
  std::string utf8;
  return platform::internal::Cp932ToUtf8(cp932, &utf8) ? utf8 : cp932;
}

std::string NotInstalledLine();

// Whether the last registry read found no directory: the key or the value
// missing, unreadable or empty.
bool LastReadFoundNothing() {
  platform::RegistryRead read;
  if (!platform::LastRegistryRead(&read)) return false;
  if (!read.keyOpened) return true;
  return read.queried && read.status != ERROR_FILE_NOT_FOUND &&
         (read.status != ERROR_SUCCESS || read.empty);
}

std::string WriteFailedLine() {
  platform::FileFailure failure;
  if (!platform::LastFileFailure(&failure)) {
    // Once a file is written, a directory value that names nothing leaves
    // the files it would name unwritten.
    if (LastReadFoundNothing()) {
      return NotInstalledLine() + ": the files it names could not be written";
    }
    return "cannot write a file: no path could be built from the game's directory value";
  }
  std::string line = "cannot write " + Readable(failure.path);
  if (failure.host.empty()) return line + ": it leads to no drive";
  return line + " (" + failure.host + "): " + std::strerror(failure.error);
}

std::string NotInstalledLine() {
  platform::RegistryRead read;
  if (!platform::LastRegistryRead(&read)) return "";
  std::string line = "HKEY_CURRENT_USER\\" + Readable(read.key);
  if (!read.keyOpened) return line + ": no such key";
  line +=
      read.value.empty() ? ": the default value" : ": the value \"" + Readable(read.value) + "\"";
  switch (read.status) {
    case ERROR_FILE_NOT_FOUND:
      return line + " is missing";
    case ERROR_MORE_DATA:
      return line + " is longer than the updater reads";
    case ERROR_SUCCESS:
      return line + " names no directory";
  }
  return line + " cannot be read";
}

}  // namespace

std::string FailureLine(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::WriteFailed:
      return WriteFailedLine();
    case UpdateStatus::NotInstalled:
      return NotInstalledLine();
    case UpdateStatus::Done:
    case UpdateStatus::PackageBroken:
      break;
  }
  return "";
}

}  // namespace linux_program
