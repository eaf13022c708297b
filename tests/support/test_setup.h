// The setup our layer stands on in a test program (platform/setup.h),
// installed by the tests themselves: drive Z: maps the host's root, as Wine
// maps it, ScratchDir maps its drive while it lives, and InstalledGame's key
// is the registry. Each change installs the whole setup anew. Under Windows
// Wine's own drives and registry serve, and these do nothing.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Drive `letter` leads to the host directory `root` (none: unmapped) for
// the scope, then to what it led to before.
class ScopedDrive {
 public:
  ScopedDrive(char letter, std::optional<std::string> root);
  ~ScopedDrive();
  ScopedDrive(const ScopedDrive&) = delete;
  ScopedDrive& operator=(const ScopedDrive&) = delete;

 private:
  char letter_;
  std::optional<std::string> before_;
};

// HKEY_CURRENT_USER as the regedit export `text` describes it, in the forms
// the tests write (regedit_lines.h; "": no key).
void UseRegistryExport(const std::string& text);

// Installs the test setup again, as it stands: after a test that installed
// a setup of its own.
void InstallTestSetup();

}  // namespace testing_support
