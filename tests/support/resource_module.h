// A PE image file opened as the module whose resources FindResourceA,
// SizeofResource, LoadResource and LockResource find: natively the image
// our layer uses (UseResourceImage), under Wine a module loaded as a data
// file. The one place where the two platforms differ for resource tests.
#pragma once

#include <string>

#include "platform/win32.h"

namespace testing_support {

class ResourceModule {
 public:
  // `hostPath`: the image's path as the test's own file functions take
  // it (under Wine a Linux path is reached through drive Z:).
  explicit ResourceModule(const std::string& hostPath);
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  bool Opened() const { return opened_; }
  // What went wrong when it was not opened.
  const std::string& Problem() const { return problem_; }
  // The module handle to pass to the resource calls.
  HMODULE Handle() const { return handle_; }

 private:
  bool opened_ = false;
  std::string problem_;
  HMODULE handle_ = nullptr;
};

}  // namespace testing_support
