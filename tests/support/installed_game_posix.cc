// Our layer: drive C: is the scratch directory and the current user's
// registry a regedit file in it, read into the test setup at each change.
#include <fstream>

#include "tests/support/host_files.h"
#include "tests/support/installed_game.h"
#include "tests/support/regedit_lines.h"
#include "tests/support/release_facts.h"
#include "tests/support/test_setup.h"

namespace testing_support {
namespace {
// Loads the regedit file into the test setup. Every writer closes the file first, so the registry
// shows what was just written.
void Install(const ScratchDir& dir) { UseRegistryExport(ReadHostFile(dir.HostPath("user.reg"))); }
}  // namespace

// Clears the registry, so no key of an earlier install survives.
InstalledGame::InstalledGame() : dir('C') {
  UseRegistryExport("");
  MakeDirectories();
}

InstalledGame::~InstalledGame() { UseRegistryExport(""); }

// Rewrites the whole file, which drops earlier values. The publisher key is always written: the
// key path up to its last backslash, so "A\B\C" gives "A\B". The game's key is written only when
// keyExists is true.
void InstalledGame::WriteKeyLines(const std::vector<std::string>& lines, bool keyExists) const {
  std::ofstream out(dir.HostPath("user.reg"), std::ios::binary | std::ios::trunc);
  const std::string& key = release_facts::KeyPath();
  const std::string publisher = key.substr(0, key.rfind('\\'));
  out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\" << publisher << "]\n\n";
  if (!keyExists) {
    // Closing flushes the file before Install reads it.
    out.close();
    Install(dir);
    return;
  }
  out << "[HKEY_CURRENT_USER\\" << key << "]\n";
  for (const std::string& line : lines) out << line << "\n";
  out.close();
  Install(dir);
}

void InstalledGame::WriteKey(const std::vector<Value>& values) const {
  std::vector<std::string> lines;
  for (const auto& [name, value] : values) lines.push_back(RegeditStringLine(name, value));
  WriteKeyLines(lines);
}

// Appends to the file, so the value lands under whichever section was written last.
void InstalledGame::AddBinaryValue(const std::string& name, const std::string& bytes) const {
  std::ofstream out(dir.HostPath("user.reg"), std::ios::binary | std::ios::app);
  out << RegeditBytesLine(name, bytes) << "\n";
  out.close();
  Install(dir);
}

void InstalledGame::RemoveKey() const { WriteKeyLines({}, false); }

}  // namespace testing_support
