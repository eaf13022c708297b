// Under Windows the tests stand on Wine's own drives and registry.
#include "tests/support/test_setup.h"

namespace testing_support {

ScopedDrive::ScopedDrive(char letter, std::optional<std::string>) : letter_(letter) {}
ScopedDrive::~ScopedDrive() = default;
void UseRegistryExport(const std::string&) {}
void InstallTestSetup() {}

}  // namespace testing_support
