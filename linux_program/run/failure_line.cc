/*
 * Builds the one stderr line for a failed update from the run's report. FailureLine picks by the
 * step where the run stopped: key and value steps go to RegistryLine, path, open and write steps
 * to FileLine, and the rest give an empty line. Code page 932 text from the report and the payload
 * table passes through Readable before it reaches the terminal.
 */
#include "linux_program/run/failure_line.h"

#include <cstring>

#include "linux_program/registry/text.h"
#include "updater/messages.h"
#include "updater/payload_table.h"

namespace linux_program {
namespace {

// Code page 932 text for the terminal; what does not decode shows as U+FFFD.
std::string Readable(const std::string& cp932) {
  std::string utf8;
  Cp932ToUtf8Replacing(cp932, &utf8);
  return utf8;
}

// An empty value name is the key's default value, so it is named as such instead of as an empty
// quoted name.
std::string ValueNamed(const char* name) {
  return *name == '\0' ? "the default value" : "the value \"" + Readable(name) + "\"";
}

std::string RegistryLine(const UpdateReport& report) {
  std::string line = "HKEY_CURRENT_USER\\" + Readable(kGameKeyPath);
  // At OpenKey the key itself is missing, so no row's value is named; kPayloadTable[report.row] is
  // read only past this point.
  if (report.step == UpdateStep::OpenKey) return line + ": no such key";
  line += ": " + ValueNamed(kPayloadTable[report.row].directoryValue);
  if (report.empty) return line + " names no directory";
  // Codes other than these two end as "cannot be read".
  switch (report.registry) {
    case ERROR_FILE_NOT_FOUND:
      return line + " is missing";
    case ERROR_MORE_DATA:
      return line + " is longer than the updater reads";
  }
  return line + " cannot be read";
}

std::string FileLine(const UpdateReport& report) {
  const PayloadEntry& row = kPayloadTable[report.row];
  if (report.step == UpdateStep::Join) {
    return "cannot write " + Readable(row.fileName) + ": no path could be built from " +
           ValueNamed(row.directoryValue) + " (" + Readable(report.text) + ")";
  }
  std::string line = "cannot write " + Readable(report.text);
  const platform::HostError& host = report.host;
  // An error of 0 carries no host reason, and an empty host means the path maps to no host drive.
  if (host.error == 0) return line;
  if (host.host.empty()) return line + ": it leads to no drive";
  return line + " (" + host.host + "): " + std::strerror(host.error);
}

}  // namespace

std::string FailureLine(const UpdateReport& report) {
  switch (report.step) {
    case UpdateStep::None:
    case UpdateStep::LoadPayload:
      break;
    case UpdateStep::OpenKey:
    case UpdateStep::ReadValue:
      // Once a file is written, a directory value that names nothing leaves
      // the files it would name unwritten.
      return RegistryLine(report) + (report.status == UpdateStatus::WriteFailed
                                         ? ": the files it names could not be written"
                                         : "");
    case UpdateStep::Join:
    case UpdateStep::Open:
    case UpdateStep::Write:
      return FileLine(report);
  }
  // None and LoadPayload end here with no line.
  return "";
}

}  // namespace linux_program
