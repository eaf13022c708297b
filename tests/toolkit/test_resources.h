// The resources carried by the toolkit test program (see CMakeLists.txt).
#pragma once

#include <cstddef>

constexpr const char* kDataType = "TESTDATA";
constexpr int kDataId = 7;
constexpr size_t kDataSize = 1000;
constexpr unsigned char kDataFirstByte = 3;
constexpr int kEmptyId = 8;
constexpr int kMissingId = 9;
constexpr const char* kGreetingName = "GREETING";
constexpr const char* kGreetingText = "hello from a named resource";
