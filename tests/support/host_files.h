// The test's own look at files, by host path, apart from the platform the
// tests exercise.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostExists(const std::string& path);
// The file's mode bits, 0 when it cannot be read.
mode_t HostMode(const std::string& path);

}  // namespace testing_support
