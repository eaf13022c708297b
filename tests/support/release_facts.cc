/*
 * Parses the compiled-in release fixture JSON once, on first use, into a Facts record that every
 * accessor reads. A missing field or an unknown name throws from at, and an unreadable last_write
 * aborts the process.
 */
#include "tests/support/release_facts.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

namespace release_facts {
// tests/fixture/release.json, compiled in so that the tests read it under
// Wine as well (release_fixture.cc, made by the build).
extern const char kReleaseFixture[];
extern const char kKeyInUserReg[];

namespace {

struct Facts {
  std::string caption;
  std::string key;
  std::map<std::string, Box> boxes;
  std::vector<Payload> payloads;
  std::map<std::string, int> exitCodes;
};

Facts Load() {
  const nlohmann::json json = nlohmann::json::parse(kReleaseFixture);
  Facts facts;
  facts.caption = json.at("caption");
  facts.key = json.at("key");
  for (const auto& [name, box] : json.at("boxes").items()) {
    const std::string style = box.at("style");
    // The style is given as a hex string, so "0x24" and "24" both give 36.
    facts.boxes[name] = {box.at("text"), static_cast<unsigned>(std::stoul(style, nullptr, 16))};
  }
  for (const auto& [outcome, code] : json.at("linux_exit_codes").items()) {
    facts.exitCodes[outcome] = code;
  }
  for (const auto& row : json.at("payloads")) {
    // The six time fields start at zero and are filled from last_write below.
    Payload payload{row.at("type"),
                    row.at("id"),
                    row.at("value"),
                    row.at("joined"),
                    row.at("file"),
                    0,
                    0,
                    0,
                    0,
                    0,
                    0};
    const std::string time = row.at("last_write");  // YYYY-MM-DDTHH:MM:SS
    if (std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d", &payload.year, &payload.month, &payload.day,
                    &payload.hour, &payload.minute, &payload.second) != 6) {
      std::fprintf(stderr, "unreadable last_write %s\n", time.c_str());
      // A last_write with fewer than six numbers stops the whole test program here.
      std::abort();
    }
    facts.payloads.push_back(payload);
  }
  return facts;
}

const Facts& All() {
  // Built on the first call only; C++ makes this static initialisation thread-safe.
  static const Facts facts = Load();
  return facts;
}

}  // namespace

const std::string& Caption() { return All().caption; }
const std::string& KeyPath() { return All().key; }
const std::string& KeyInUserReg() {
  // Copied into a string once, so every caller gets a reference to the same string.
  static const std::string key = kKeyInUserReg;
  return key;
}
const Box& BoxNamed(const std::string& name) { return All().boxes.at(name); }
const std::vector<Payload>& Payloads() { return All().payloads; }
// at throws for an outcome that the fixture does not list.
int LinuxExitCode(const std::string& outcome) { return All().exitCodes.at(outcome); }

}  // namespace release_facts
