// The three files the updater writes, in the order of writing.
#pragma once

#include "platform/win32.h"

struct PayloadEntry {
  const char* resourceType;    // the payload's resource type name
  WORD resourceId;             // the payload's numeric resource id
  const char* directoryValue;  // registry value naming the directory ("" = default value)
  const char* fileName;        // appended to the directory to form the target path
  SYSTEMTIME lastWrite;        // the file's last-write time, local time
};

constexpr int kPayloadCount = 3;
extern const PayloadEntry kPayloadTable[kPayloadCount];
