// The resource image: which files UseResourceImage refuses and with what
// phrase, that a refusal leaves the image in use alone, that handles are
// checked, that the resources stay the bytes read whatever becomes of the
// file, and that the file is opened for writing under no name. Lookups
// themselves are compared with Wine in resource_conformance_test.cc.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_error.h"
#include "platform/resource_image.h"
#include "tests/support/layer_test.h"
#include "tests/support/pe_writer.h"

namespace platform_test {
namespace {

using testing_support::Bytes;
using testing_support::TinyImage;

// Resource 101 of type RT_RCDATA in the test program's own image; a test that still reads it
// through Read shows that the image in use was not replaced or dropped.
const std::string kGreeting = "Hello from the resource section.\n";

// Every test here may switch the process-wide resource image, so later tests rely on TearDown to
// restore the program's own image before the next one starts.
class ResourcesTest : public LayerTest {
 protected:
  // Every test leaves the program's own image in use.
  void TearDown() override {
    std::string problem;
    // Without this, a test that ends on a tiny or forgotten image would leave the next test unable
    // to find kGreeting.
    EXPECT_TRUE(platform::UseResourceImage(PLOVIK_TEST_IMAGE, &problem)) << problem;
    LayerTest::TearDown();
  }

  // Looks up in the image in use (null module) and copies exactly SizeofResource bytes, so an
  // embedded zero byte or an empty resource survives, and a missing resource gives "(none)".
  static std::string Read(LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(nullptr, name, type);
    if (!found) return "(none)";
    const DWORD size = SizeofResource(nullptr, found);
    const void* data = LockResource(LoadResource(nullptr, found));
    if (!data) return "(not lockable)";
    return std::string(static_cast<const char*>(data), size);
  }

  // Each test's own scratch directory, where patched or copied images are written before
  // UseResourceImage reads them.
  ScratchDir dir;
};

// Each case damages one field of a valid tiny image; the refusal must carry the exact phrase, and
// the image already in use must still answer afterwards.
TEST_F(ResourcesTest, RefusesBrokenImagesAndKeepsTheOneInUse) {
  using Patch = std::function<void(Bytes*)>;
  // Offsets such as kRootTable or kDataEntry count from the resource section, so adding s turns
  // them into file offsets.
  const uint32_t s = TinyImage::kSection;
  // The lambdas capture offset and value by copy, so each case's patch stays valid after the
  // helper returns.
  const auto put32 = [](uint32_t at, uint32_t value) {
    return [=](Bytes* b) { TinyImage::Put32(b, at, value); };
  };
  const auto put16 = [](uint32_t at, uint16_t value) {
    return [=](Bytes* b) { TinyImage::Put16(b, at, value); };
  };
  // Truncates the file, so cut(0x40 - 1) leaves 63 bytes, one short of the 64-byte DOS header.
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
         // Raising the root's id-entry count to 1 adds a second root entry, which lies on the name
         // table's first eight bytes.
         TinyImage::Put16(b, s + TinyImage::kRootTable + 14, 1);
         // That entry's offset field sets the high "subdirectory" bit and points at the name table
         // itself, so two types share one table.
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
         // No named entries and one id entry: the root's single entry, whose name field marks a
         // string, is now counted among the ids.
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
  // Type name "TINY", id 7, language 1041, data "tiny data"; every case starts from this.
  const Bytes good = TinyImage::Write(u"TINY", 7, 1041, "tiny data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy per case, so patches never accumulate from one case to the next.
    Bytes broken = good;
    c.patch(&broken);
    dir.WriteFile("broken.dll", broken);
    std::string problem;
    EXPECT_FALSE(platform::UseResourceImage(dir.HostPath("broken.dll").c_str(), &problem));
    EXPECT_EQ(c.problem, problem);
    // A refused file must neither replace nor unload the image loaded before the attempt.
    EXPECT_EQ(kGreeting, Read(MAKEINTRESOURCEA(101), RT_RCDATA)) << "the image in use changed";
  }
  // The unpatched image is taken, and finds its one resource.
  dir.WriteFile("good.dll", good);
  std::string problem;
  ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("good.dll").c_str(), &problem)) << problem;
  // "tiny" finds the type stored as "TINY" because names match in any letter case.
  EXPECT_EQ("tiny data", Read("#7", "tiny"));
  // Resource 101 is absent: the tiny image has replaced the program's own image instead of joining
  // it.
  EXPECT_EQ("(none)", Read(MAKEINTRESOURCEA(101), RT_RCDATA));
}

TEST_F(ResourcesTest, RefusesWhatIsNoImageFile) {
  dir.WriteFile("empty.dll", Bytes{});
  // Opening a FIFO for reading would block until a writer appears; if the layer opened it that way
  // before checking the file type, this case would hang.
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
  // A zero address and size in the resource data directory mean "no resources", which must be
  // accepted, unlike a directory that points outside the file.
  TinyImage::Put32(&image, TinyImage::kResourceRva, 0);
  TinyImage::Put32(&image, TinyImage::kResourceSize, 0);
  dir.WriteFile("none.dll", image);
  std::string problem;
  ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("none.dll").c_str(), &problem)) << problem;
  EXPECT_EQ("(none)", Read("#7", "TINY"));
}

// A handle taken before ForgetResourceImage must be refused afterwards rather than read from the
// released image.
TEST_F(ResourcesTest, ForgettingTheImageLeavesNoResourceAndNoHandle) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
  ASSERT_NE(nullptr, found);
  platform::ForgetResourceImage();
  EXPECT_EQ(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA));
  EXPECT_EQ(0u, SizeofResource(nullptr, found));
  EXPECT_EQ(nullptr, LoadResource(nullptr, found));
  EXPECT_EQ(nullptr, LockResource(found));
  // A second forget with nothing in use must not fail; TearDown then loads the program's image
  // again.
  platform::ForgetResourceImage();  // twice is harmless
}

TEST_F(ResourcesTest, NullAndForeignHandlesFail) {
  int local = 0;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
  ASSERT_NE(nullptr, found);
  // Inside the mapping, but no data entry: a byte past a real one.
  auto* inside = static_cast<char*>(static_cast<void*>(found)) + 1;
  // A null pointer, a stack address outside any image, and an address inside the mapping but not
  // at a data entry all have to be rejected before anything is dereferenced.
  for (void* handle :
       {static_cast<void*>(nullptr), static_cast<void*>(&local), static_cast<void*>(inside)}) {
    EXPECT_EQ(SizeofResource(nullptr, handle), 0u);
    EXPECT_EQ(LoadResource(nullptr, handle), nullptr);
    EXPECT_EQ(LockResource(handle), nullptr);
  }
}

// The 64-bit layout: the data directories lie 16 bytes later than in a
// PE32 image, where a PE32+ header holds its stack and heap sizes.
TEST_F(ResourcesTest, FindsTheResourcesOfA64BitImage) {
  // Write64 builds the PE32+ form, whose data directories sit 16 bytes further on.
  dir.WriteFile("tiny64.dll", TinyImage::Write64(u"TINY", 7, 1041, "64-bit data"));
  std::string problem;
  ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("tiny64.dll").c_str(), &problem)) << problem;
  EXPECT_EQ("64-bit data", Read("#7", "TINY"));
}

// A copy of the test program's own image, which the test may change.
class ImageFileTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    // Working on a copy lets tests truncate, replace or link the file without touching the build's
    // image.
    std::filesystem::copy_file(PLOVIK_TEST_IMAGE, dir.HostPath("image.dll"));
    std::string problem;
    // ASSERT inside SetUp stops the test before its body runs if the copy is refused.
    ASSERT_TRUE(platform::UseResourceImage(dir.HostPath("image.dll").c_str(), &problem)) << problem;
  }

  // BIG: 100,000 bytes of (i * 7) % 251 (tests/platform/CMakeLists.txt).
  static void ExpectBig() {
    const std::string big = Read("BIG", "PATCH");
    ASSERT_EQ(100000u, big.size());
    for (uint32_t i = 0; i < big.size(); ++i) {
      // For example, byte 40 must be 280 % 251 = 29; i * 7 stays far below 2^32 for i < 100000.
      ASSERT_EQ(i * 7 % 251, static_cast<uint8_t>(big[i])) << "byte " << i;
    }
  }
};

TEST_F(ImageFileTest, ResourcesStayTheBytesReadWhateverBecomesOfTheFile) {
  const std::string path = dir.HostPath("image.dll");
  const struct {
    const char* label;
    std::function<void()> change;
  } changes[] = {
      {"cut to nothing", [&] { ASSERT_EQ(0, truncate(path.c_str(), 0)); }},
      {"grown", [&] { ASSERT_EQ(0, truncate(path.c_str(), 50 << 20)); }},
      {"rewritten in place with zeros",
       [&] { dir.WriteFile("image.dll", Bytes(std::filesystem::file_size(path), 0)); }},
      {"replaced by another file",
       [&] {
         dir.WriteFile("other.dll", TinyImage::Write(u"TINY", 7, 1041, "tiny data"));
         // The rename replaces the directory entry; the resources must still be the bytes of the
         // image read in SetUp.
         std::filesystem::rename(dir.HostPath("other.dll"), path);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.label);
    c.change();
    ExpectBig();
    EXPECT_EQ(kGreeting, Read(MAKEINTRESOURCEA(101), RT_RCDATA));
  }
}

// As Windows opens no running image for writing: under its own name, a hard
// link's, and through a symbolic link, for each way of opening that
// writes. Reading it, and writing a copy (another file), stay allowed.
TEST_F(ImageFileTest, TheImageFileIsOpenedForWritingUnderNoName) {
  // A hard link is the same file under a second name, a symbolic link reaches it through another
  // path, and copy.dll is a separate file.
  ASSERT_EQ(0, link(dir.HostPath("image.dll").c_str(), dir.HostPath("linked.dll").c_str()));
  std::filesystem::create_symlink(dir.HostPath("image.dll"), dir.HostPath("symlinked.dll"));
  std::filesystem::copy_file(dir.HostPath("image.dll"), dir.HostPath("copy.dll"));
  // Kept to show that no refused open, above all CREATE_ALWAYS or TRUNCATE_EXISTING, changed a
  // byte.
  const Bytes before = dir.ReadFile("image.dll");
  const struct {
    DWORD access, disposition;
  } writes[] = {{GENERIC_WRITE, CREATE_ALWAYS},
                {GENERIC_WRITE, OPEN_EXISTING},
                {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
                {GENERIC_READ, CREATE_ALWAYS},  // truncating is writing
                {GENERIC_WRITE, TRUNCATE_EXISTING}};
  for (const char* name : {"image.dll", "linked.dll", "symlinked.dll"}) {
    const std::string path = dir.PathOf(name);
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(name) + " access " + std::to_string(w.access) + " disposition " +
                   std::to_string(w.disposition));
      // Cleared first so the ETXTBSY seen below is set by this CreateFileA and not left over from
      // an earlier call.
      platform::ClearHostError();
      HANDLE h = CreateFileA(path.c_str(), w.access, FILE_SHARE_READ, nullptr, w.disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_EQ(INVALID_HANDLE_VALUE, h);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      // ETXTBSY is the host's "text file busy" error, reported for each write-capable open of the
      // image in use.
      EXPECT_EQ(ETXTBSY, platform::LastHostError().error);
    }
    HANDLE reading = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reading) << name;
    if (reading != INVALID_HANDLE_VALUE) CloseHandle(reading);
  }
  // None of the refused opens reached the file's bytes.
  EXPECT_EQ(before, dir.ReadFile("image.dll"));
  const std::string copy = dir.PathOf("copy.dll");
  HANDLE h = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // Once another image is in use, the file is a file like any other.
  std::string problem;
  // Switching the image in use releases the old file from the write ban.
  ASSERT_TRUE(platform::UseResourceImage(PLOVIK_TEST_IMAGE, &problem)) << problem;
  const std::string linked = dir.PathOf("linked.dll");
  // Opening for writing through the hard link now succeeds, since the file is no longer the image
  // in use.
  h = CreateFileA(linked.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                  nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace
}  // namespace platform_test
