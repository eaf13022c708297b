// Runs the updater's driver in this process over the POSIX layer: the
// installed game (tests/support/installed_game.h) with its old files, message
// boxes answered and kept by the test's presenter.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/installed_game.h"
#include "tests/updater/expected.h"

struct ShownBox {
  std::string caption;  // code page 932, as MessageBoxA was handed it
  std::string text;     // code page 932
  unsigned style = 0;
};

struct RunResult {
  // The fixture's name of the status the driver returned ("done",
  // "write_failed", ...); none when it did nothing.
  std::optional<std::string> outcome;
  std::vector<ShownBox> boxes;
};

// Expected last-write time of a stamp read as local time, in seconds since
// 1970 UTC, computed with the C library.
time_t LocalStampToUtc(int year, int month, int day, int hour, int minute, int second);

// Row's (1 to 3) file under directory ('/'-separated), as the release names
// it: for layouts other than the test game's (test_game::FileOf).
std::string InDir(const std::string& directory, int row);

class DriverTest : public testing::Test {
 protected:
  void SetUp() override;

  // Writes the registry file: the key with the values given (UTF-8 .reg text
  // lines, regedit_lines.h), or no key at all when keyExists is false.
  void WriteRegistry(const std::vector<std::string>& valueLines, bool keyExists = true);
  // Runs the driver, its question answered Yes or No.
  RunResult Run(bool yes = true);

  // A file of the install, its bytes, its last-write time (UTC seconds).
  testing_support::Bytes Game(const std::string& name) const { return dir.ReadFile(name); }
  time_t LastWrite(const std::string& name) const;
  // Names, sizes and times of everything under the scratch directory.
  std::string Snapshot() const;

  testing_support::InstalledGame game;
  const testing_support::ScratchDir& dir = game.dir;
  testing_support::Bytes oldBytes{'o', 'l', 'd'};
  // The key's values as the game's installer writes them, as .reg lines.
  const std::string gameValue = Line(game.GameValue());
  const std::string libraryValue = Line(game.LibraryValue());

 private:
  static std::string Line(const testing_support::InstalledGame::Value& value);
};
