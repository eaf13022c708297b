#include "platform/resource_image.h"
#include "tests/support/resource_module.h"

namespace testing_support {

// Our layer finds resources in the image in use, whatever module is named.
ResourceModule::ResourceModule(const std::string& hostPath) {
  opened_ = platform::UseResourceImage(hostPath.c_str(), &problem_);
}

ResourceModule::~ResourceModule() {
  if (opened_) platform::ForgetResourceImage();
}

}  // namespace testing_support
