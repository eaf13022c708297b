// The outcome of a run, and the box that reports it.
#pragma once

#include "platform/win32.h"

enum class UpdateStatus { Done = 0, PackageBroken = 1, WriteFailed = 2, NotInstalled = 3 };

struct OutcomeBox {
  const char* text;
  UINT style;
};

OutcomeBox OutcomeBoxFor(UpdateStatus status);
