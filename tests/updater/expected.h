// What the driver tests expect: the boxes' texts and the stamps from the
// release's fixture (tests/fixture/release.json), and the test package's
// payloads.
#pragma once

#include <cstdint>

#include "tests/support/scratch_dir.h"
#include "updater/update_status.h"

// The boxes' texts and the caption in UTF-8.
extern const char* const kDoneUtf8;
extern const char* const kPackageBrokenUtf8;
extern const char* const kWriteFailedUtf8;
extern const char* const kNotInstalledUtf8;
extern const char* const kConfirmUtf8;
extern const char* const kCaptionUtf8;

// The fixture's name of the box a status shows ("done", "write_failed", ...).
const char* StatusName(UpdateStatus status);

// The payloads carried by the driver test programs (rows 1 to 3).
testing_support::Bytes TestPayload(int row);
// Row's stamp as a UTC file time: 100 ns ticks since 1601.
uint64_t StampUtcTicks(int row);
