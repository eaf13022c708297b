// What the driver tests expect, stated apart from the product: the texts in
// UTF-8, the test package's payloads and the stamps as UTC instants.
#pragma once

#include <cstdint>

#include "tests/support/scratch_dir.h"

extern const char kDoneUtf8[];
extern const char kPackageBrokenUtf8[];
extern const char kWriteFailedUtf8[];
extern const char kNotInstalledUtf8[];
extern const char kConfirmUtf8[];
extern const char kCaptionUtf8[];

// The payloads carried by the driver test programs (rows 1 to 3).
testing_support::Bytes TestPayload(int row);
// Row's stamp as a UTC file time: 100 ns ticks since 1601.
uint64_t StampUtcTicks(int row);
