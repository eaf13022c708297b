// ScanUserReg: the file is read a block at a time and split into lines;
// only key lines are decoded, and only those whose name has the key's
// length are read as keys. Once the key is found, its lines up to the next
// key line are handed to the Wine registry reader, with the file's first
// line, so that they are read exactly as a whole user.reg would be.
#include "linux_program/registry/user_reg_scan.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "linux_program/registry/text.h"
#include "linux_program/registry/wine_registry_file.h"

namespace linux_program {
namespace {

constexpr size_t kBlockBytes = 1 << 18;

// How many UTF-16 units the key's name decodes to: a key line of another
// length cannot name it (each unit of a name that matches is one character
// of the code page).
size_t UnitsOf(const std::string& keyPath) {
  std::string utf8;
  if (!Cp932ToUtf8(keyPath, &utf8)) return 0;
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsKeyLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i < line.size() && line[i] == '[';
}

// A line ending in '\' continues its hex data on the next line, which the
// reader then takes as data whatever it holds.
bool Continues(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && IsBlank(line[end - 1])) --end;
  return end > 0 && line[end - 1] == '\\';
}

class Scanner {
 public:
  Scanner(const std::string& keyPath) : keyPath_(keyPath), units_(UnitsOf(keyPath)) {}

  // Takes the next line; false once nothing after it matters.
  bool Take(std::string_view line) {
    if (header_.empty()) {
      header_.assign(line);
      header_ += '\n';
      RegistryKeys keys;
      registryFile_ = ParseWineRegistryFile(header_, &keys);
      return registryFile_;
    }
    if (!section_.empty()) {
      if (IsKeyLine(line) && !continues_) return false;
      continues_ = Continues(line);
      section_.append(line);
      section_ += '\n';
      return true;
    }
    if (!IsKeyLine(line)) return true;
    line_.assign(line);
    if (!ParseWineKeyLine(line_, &name_) || name_.size() != units_) return true;
    RegistryKeys keys;
    if (ParseWineRegistryFile(header_ + line_ + '\n', &keys) && FindKey(keys, keyPath_)) {
      section_ = header_ + line_ + '\n';
    }
    return true;
  }

  bool RegistryFile() const { return registryFile_; }

  // The key's default value as the driver reads it: its bytes up to the
  // first NUL.
  bool Directory(std::string* directory) const {
    RegistryKeys keys;
    if (section_.empty() || !ParseWineRegistryFile(section_, &keys)) return false;
    const auto* key = FindKey(keys, keyPath_);
    const auto* value = key ? FindValue(*key, "") : nullptr;
    if (!value) return false;
    *directory = value->data.substr(0, value->data.find('\0'));
    return !directory->empty();
  }

 private:
  const std::string& keyPath_;
  const size_t units_;
  std::string header_;   // the file's first line, '\n' ended
  std::string section_;  // from the key's line on, once it is found
  bool registryFile_ = false;
  bool continues_ = false;
  std::string line_;
  std::u16string name_;
};

// Hands `scanner` the lines of `fd` until it has what it needs. False, with
// `problem` set, when reading fails.
bool ReadLines(int fd, Scanner* scanner, std::string* problem) {
  std::string buffer;
  bool more = true;
  for (bool end = false; more && !end;) {
    const size_t had = buffer.size();
    buffer.resize(had + kBlockBytes);
    const ssize_t n = read(fd, &buffer[had], kBlockBytes);
    if (n < 0 && errno == EINTR) {
      buffer.resize(had);
      continue;
    }
    if (n < 0) {
      *problem = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    buffer.resize(had + static_cast<size_t>(n));
    end = n == 0;
    size_t start = 0;
    while (more) {
      const void* found = std::memchr(buffer.data() + start, '\n', buffer.size() - start);
      if (!found && !(end && start < buffer.size())) break;
      const size_t stop = found ? static_cast<const char*>(found) - buffer.data() : buffer.size();
      std::string_view line(buffer.data() + start, stop - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      more = scanner->Take(line);
      start = stop + 1;
      if (!found) break;  // the last line, without its line end
    }
    buffer.erase(0, start < buffer.size() ? start : buffer.size());
  }
  return true;
}

}  // namespace

UserRegScan ScanUserReg(const std::string& path, const std::string& keyPath, std::string* directory,
                        std::string* problem) {
  // Opening never waits: a FIFO in the file's place is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return UserRegScan::NoFile;
  if (fd < 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    return UserRegScan::Unreadable;
  }
  struct stat st;
  Scanner scanner(keyPath);
  bool read = false;
  UserRegScan unread = UserRegScan::Unreadable;
  if (fstat(fd, &st) != 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *problem = "is not a regular file";
    unread = UserRegScan::NoRegistry;
  } else if (static_cast<size_t>(st.st_size) > kMaxRegistryBytes) {
    *problem = "is larger than 64 MiB";
    unread = UserRegScan::NoRegistry;
  } else {
    read = ReadLines(fd, &scanner, problem);
  }
  close(fd);
  if (!read) return unread;
  if (!scanner.RegistryFile()) {
    *problem = "is no Wine registry file";
    return UserRegScan::NoRegistry;
  }
  return scanner.Directory(directory) ? UserRegScan::HasKey : UserRegScan::NoKey;
}

}  // namespace linux_program
