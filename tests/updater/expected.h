// What the driver tests expect: which of the release's boxes (from its
// fixture, tests/fixture/release.json) each status shows, the stamps, and
// the test package's payloads.
#pragma once

#include <cstdint>

#include "tests/support/release_facts.h"
#include "tests/support/scratch_dir.h"
#include "updater/update_status.h"

// Every status a run can end with.
extern const UpdateStatus kStatuses[4];
// The fixture's name of the box a status shows ("done", "write_failed", ...):
// the one statement of it the tests hold.
const char* StatusName(UpdateStatus status);
// That box.
const release_facts::Box& BoxFor(UpdateStatus status);

// The payloads carried by the driver test programs (rows 1 to 3), as the
// build made them (tests/updater/CMakeLists.txt).
testing_support::Bytes TestPayload(int row);
// Row's stamp as a UTC file time: 100 ns ticks since 1601.
uint64_t StampUtcTicks(int row);
