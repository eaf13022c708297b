// The resource image: which files UseResourceImage refuses and with what
// phrase, that a refusal leaves the image in use alone, that handles are
// checked, and that only the last locked resource stays mapped in. Lookups
// themselves are compared with Wine in resource_conformance_test.cc.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/resource_image.h"
#include "tests/support/layer_test.h"
#include "tests/support/pe_writer.h"

namespace {

// Every madvise the layer makes, recorded (the program is linked with
// --wrap=madvise) and passed on.
struct Advice {
  uintptr_t address;
  size_t length;
  int advice;
  bool operator==(const Advice& o) const {
    return address == o.address && length == o.length && advice == o.advice;
  }
};
std::vector<Advice> g_advice;

}  // namespace

extern "C" int __real_madvise(void* address, size_t length, int advice);
extern "C" int __wrap_madvise(void* address, size_t length, int advice) {
  g_advice.push_back({reinterpret_cast<uintptr_t>(address), length, advice});
  return __real_madvise(address, length, advice);
}

namespace platform_test {
namespace {

using testing_support::Bytes;
using testing_support::TinyImage;

const std::string kGreeting = "Hello from the resource section.\n";

class ResourcesTest : public LayerTest {
 protected:
  // Every test leaves the program's own image in use.
  void TearDown() override {
    std::string problem;
    EXPECT_TRUE(platform::UseResourceImage(PLOVIK_TEST_IMAGE, &problem)) << problem;
    LayerTest::TearDown();
  }

  static std::string Read(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(nullptr, name, type);
    if (!found) return "(none)";
    const DWORD size = SizeofResource(nullptr, found);
    const void* data = LockResource(LoadResource(nullptr, found));
    if (!data) return "(not lockable)";
    return std::string(static_cast<const char*>(data), size);
  }

  ScratchDir dir;
};

TEST_F(ResourcesTest, RefusesBrokenImagesAndKeepsTheOneInUse) {
  using Patch = std::function<void(Bytes*)>;
  const uint32_t s = TinyImage::kSection;
  const auto put32 = [](uint32_t at, uint32_t value) {
    return [=](Bytes* b) { TinyImage::Put32(b, at, value); };
  };
  const auto put16 = [](uint32_t at, uint16_t value) {
    return [=](Bytes* b) { TinyImage::Put16(b, at, value); };
  };
  const auto cut = [](size_t size) { return [=](Bytes* b) { b->resize(size); }; };
  const struct {
    const char* label;
    Patch patch;
    const char* problem;
  } cases[] = {
      {"no MZ", [](Bytes* b) { (*b)[1] = 'X'; }, "is no PE image"},
      {"no PE signature", [](Bytes* b) { (*b)[TinyImage::kSignature + 1] = 'X'; },
       "is no PE image"},
      {"PE header offset past the end, wrapping 32 bits",
       put32(TinyImage::kNewHeaderOffset, 0xFFFFFFFE), "is no PE image"},
      {"unknown optional header", put16(TinyImage::kOptionalHeader, 0x10C), "is no PE image"},
      {"DOS header only", cut(0x40 - 1), "is no PE image"},
      {"headers cut short", cut(0x100), "is truncated"},
      {"resource section cut short", cut(s + 0x100), "is truncated"},
      {"directory in no section", put32(TinyImage::kResourceRva, 0x5000),
       "its resource directory points outside the file"},
      {"directory longer than its section", put32(TinyImage::kResourceSize, 0x201),
       "its resource directory points outside the file"},
      {"name table past the directory", put32(s + TinyImage::kTypeEntry + 4, 0x800001F8),
       "its resource directory points outside the resource section"},
      {"more entries than the directory holds", put16(s + TinyImage::kRootTable + 14, 0xFFFF),
       "its resource directory points outside the resource section"},
      {"data entry past the directory", put32(s + TinyImage::kLanguageEntry + 4, 0x7FFFFFF8),
       "its resource directory points outside the resource section"},
      {"data before the section", put32(s + TinyImage::kDataEntry, TinyImage::kSectionRva - 1),
       "its resource directory points outside the resource section"},
      {"language table leading back to the root",
       put32(s + TinyImage::kNameEntry + 4, 0x80000000u | TinyImage::kRootTable),
       "its resource directory loops"},
      {"two types sharing one name table (the second type's entry is the table's first "
       "bytes)",
       [=](Bytes* b) {
         TinyImage::Put16(b, s + TinyImage::kRootTable + 14, 1);
         TinyImage::Put32(b, s + TinyImage::kNameTable + 4, 0x80000000u | TinyImage::kNameTable);
       },
       "its resource directory loops"},
      {"a table where a language's data must be",
       put32(s + TinyImage::kLanguageEntry + 4, 0x80000000u | TinyImage::kLanguageTable),
       "its resource directory loops"},
      {"data where the type's table must be",
       put32(s + TinyImage::kTypeEntry + 4, TinyImage::kNameTable),
       "its resource directory is malformed"},
      {"a named entry counted among the ids",
       [=](Bytes* b) {
         TinyImage::Put16(b, s + TinyImage::kRootTable + 12, 0);
         TinyImage::Put16(b, s + TinyImage::kRootTable + 14, 1);
       },
       "its resource directory is malformed"},
      {"type name longer than the directory", put16(s + TinyImage::kTypeName, 0xFFFF),
       "a resource name overruns the file"},
      {"type name past the directory", put32(s + TinyImage::kTypeEntry, 0xFFFFFFFF),
       "a resource name overruns the file"},
      {"data running past the section", put32(s + TinyImage::kDataEntry + 4, 0x200 - 0x70 + 1),
       "a resource's size overruns the file"},
      {"data size wrapping 32 bits", put32(s + TinyImage::kDataEntry + 4, 0xFFFFFFFF),
       "a resource's size overruns the file"},
  };
  const Bytes good = TinyImage::Write(u"TINY", 7, 1041, "tiny data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes broken = good;
    c.patch(&broken);
    dir.WriteFile("broken.dll", broken);
    std::string problem;
    EXPECT_FALSE(platform::UseResourceImage(dir.HostPath("broken.dll").c_str(), &problem));
    EXPECT_EQ(c.problem, problem);
    EXPECT_EQ(kGreeting, Read(MAKEINTRESOURCEA(101), RT_RCDATA)) << "the image in use changed";
  }
  // The unpatched image is taken, and finds its one resource.
  dir.WriteFile("good.dll", good);
  std::string problem;
  ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("good.dll").c_str(), &problem)) << problem;
  EXPECT_EQ("tiny data", Read("#7", "tiny"));
  EXPECT_EQ("(none)", Read(MAKEINTRESOURCEA(101), RT_RCDATA));
}

TEST_F(ResourcesTest, RefusesWhatIsNoImageFile) {
  dir.WriteFile("empty.dll", Bytes{});
  ASSERT_EQ(0, mkfifo(dir.HostPath("fifo").c_str(), 0600));
  const struct {
    const char* label;
    std::string path;
    std::string problem;
  } cases[] = {
      {"empty file", dir.HostPath("empty.dll"), "is no PE image"},
      {"missing file", dir.HostPath("missing.dll"), "cannot be opened: No such file or directory"},
      {"directory", dir.HostPath(), "is no regular file"},
      {"FIFO, not waited on", dir.HostPath("fifo"), "is no regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string problem;
    EXPECT_FALSE(platform::UseResourceImage(c.path.c_str(), &problem));
    EXPECT_EQ(c.problem, problem);
    EXPECT_EQ(kGreeting, Read(MAKEINTRESOURCEA(101), RT_RCDATA));
  }
}

// An image without a resource directory is an image: it holds nothing.
TEST_F(ResourcesTest, ImageWithoutResourcesHoldsNone) {
  Bytes image = TinyImage::Write(u"TINY", 7, 1041, "tiny data");
  TinyImage::Put32(&image, TinyImage::kResourceRva, 0);
  TinyImage::Put32(&image, TinyImage::kResourceSize, 0);
  dir.WriteFile("none.dll", image);
  std::string problem;
  ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("none.dll").c_str(), &problem)) << problem;
  EXPECT_EQ("(none)", Read("#7", "TINY"));
}

TEST_F(ResourcesTest, ForgettingTheImageLeavesNoResourceAndNoHandle) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
  ASSERT_NE(nullptr, found);
  platform::ForgetResourceImage();
  EXPECT_EQ(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA));
  EXPECT_EQ(0u, SizeofResource(nullptr, found));
  EXPECT_EQ(nullptr, LoadResource(nullptr, found));
  EXPECT_EQ(nullptr, LockResource(found));
  platform::ForgetResourceImage();  // twice is harmless
}

TEST_F(ResourcesTest, NullAndForeignHandlesFail) {
  int local = 0;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
  ASSERT_NE(nullptr, found);
  // Inside the mapping, but no data entry: a byte past a real one.
  auto* inside = static_cast<char*>(static_cast<void*>(found)) + 1;
  for (void* handle :
       {static_cast<void*>(nullptr), static_cast<void*>(&local), static_cast<void*>(inside)}) {
    EXPECT_EQ(SizeofResource(nullptr, handle), 0u);
    EXPECT_EQ(LoadResource(nullptr, handle), nullptr);
    EXPECT_EQ(LockResource(handle), nullptr);
  }
}

// Only the last locked resource's pages stay mapped in: locking the next
// one gives the last one's pages back to the file (MADV_DONTNEED) and
// brings in the new one's, each range from its first byte's page to its
// last byte.
TEST_F(ResourcesTest, LockingGivesTheLastResourcesPagesBack) {
  const struct {
    const char* name;
    uint32_t size, factor, modulus;
  } resources[] = {{"BIG", 100000, 7, 251}, {"LARGE", 70000, 5, 241}};
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto range = [&](const uint8_t* bytes, uint32_t size) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(bytes) & ~(page - 1);
    return Advice{first, reinterpret_cast<uintptr_t>(bytes) + size - first, 0};
  };
  const uint8_t* locked[2] = {};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(resources[r].name);
    HRSRC found = FindResourceA(nullptr, resources[r].name, "PATCH");
    ASSERT_NE(nullptr, found);
    ASSERT_EQ(resources[r].size, SizeofResource(nullptr, found));
    g_advice.clear();
    locked[r] = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(nullptr, locked[r]);
    for (uint32_t i = 0; i < resources[r].size; ++i) {
      ASSERT_EQ(i * resources[r].factor % resources[r].modulus, locked[r][i]) << "byte " << i;
    }
  }
  Advice givenBack = range(locked[0], resources[0].size);
  givenBack.advice = MADV_DONTNEED;
  Advice brought = range(locked[1], resources[1].size);
  brought.advice = MADV_POPULATE_READ;
  EXPECT_EQ((std::vector<Advice>{givenBack, brought}), g_advice);
  // Locking the same one again gives nothing back.
  g_advice.clear();
  LockResource(LoadResource(nullptr, FindResourceA(nullptr, "LARGE", "PATCH")));
  EXPECT_EQ((std::vector<Advice>{brought}), g_advice);
  // The bytes given back are still there to read, from the file.
  EXPECT_EQ(0, locked[0][0]);
  EXPECT_EQ(7, locked[0][1]);
}

}  // namespace
}  // namespace platform_test
