#include "tests/support/resource_module.h"

namespace testing_support {

ResourceModule::ResourceModule(const std::string& hostPath) {
  // A Linux path ("/work/...") lies on drive Z:, which maps the host's
  // root, as Wine maps it.
  std::string path = hostPath;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  handle_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  opened_ = handle_ != nullptr;
  if (!opened_) problem_ = "LoadLibraryExA failed with error " + std::to_string(GetLastError());
}

ResourceModule::~ResourceModule() {
  if (handle_) FreeLibrary(handle_);
}

}  // namespace testing_support
