// Finding resources in a PE image file, in Win32 terms only: natively our
// layer maps the image, under Wine the image is loaded as a data file, and
// each lookup must give the same resource, size and bytes on both.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "tests/support/host_files.h"
#include "tests/support/pe_writer.h"
#include "tests/support/release_facts.h"
#include "tests/support/resource_module.h"
#include "tests/support/scratch_dir.h"

namespace {

using testing_support::ResourceModule;

constexpr char kNone[] = "(none)";

// The resource's bytes, or kNone when FindResourceA finds none.
std::string Lookup(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return kNone;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  EXPECT_NE(nullptr, loaded) << "even an empty resource loads";
  const void* data = loaded ? LockResource(loaded) : nullptr;
  EXPECT_NE(nullptr, data) << "even an empty resource locks";
  return data ? std::string(static_cast<const char*>(data), size) : "(not lockable)";
}

// Labels as the build wrote them into the image's files
// (tests/platform/CMakeLists.txt); FindResourceA names no language.
TEST(ResourceConformance, LookupByTypeNameAndLanguage) {
  ResourceModule image(PLOVIK_CONFORMANCE_IMAGE);
  ASSERT_TRUE(image.Opened()) << image.Problem();
  const struct {
    const char* label;
    LPCSTR name;
    LPCSTR type;
    std::string expected;
  } cases[] = {
      {"numeric name and type", MAKEINTRESOURCEA(101), RT_RCDATA, "greeting"},
      {"name as #id", "#101", RT_RCDATA, "greeting"},
      {"type as #id", MAKEINTRESOURCEA(101), "#10", "greeting"},
      {"#id read up to the first other character", "#101x", "#10", "greeting"},
      {"#id after blanks and a sign", "# +101", "#10", "greeting"},
      {"#id of 17 bits", "#65637", RT_RCDATA, kNone},
      {"#id wrapping 32 bits", "#4294967397", RT_RCDATA, "greeting"},
      {"string names as stored", "FIRST", "PATCH", "first ja"},
      {"string names in another letter case", "first", "Patch", "first ja"},
      {"numeric name under a named type", "#102", "PATCH", "patch 102"},
      {"numeric name under a lower-case named type", MAKEINTRESOURCEA(102), "patch", "patch 102"},
      {"named resource under a numeric type", "named", MAKEINTRESOURCEA(2000), "named"},
      {"empty resource", "EMPTY", "PATCH", ""},
      {"Japanese before English", "FIRST", "PATCH", "first ja"},
      {"English when Japanese is missing", "SECOND", "PATCH", "second en"},
      {"only languages not asked for: the first", "THIRD", "PATCH", "third de"},
      {"neutral before Japanese", "FOURTH", "PATCH", "fourth neutral"},
      {"Japanese of no country before English", "FIFTH", "PATCH", "fifth ja neutral"},
      {"missing type", "FIRST", "NOPE", kNone},
      {"missing name", "NOPE", "PATCH", kNone},
      {"missing numeric name", MAKEINTRESOURCEA(103), "PATCH", kNone},
      {"name under the wrong type", "FIRST", RT_RCDATA, kNone},
      {"string where an id is stored", "102", "PATCH", kNone},
      {"#id where a string is stored", "#101", "PATCH", kNone},
      {"prefix of a name", "FIRS", "PATCH", kNone},
      {"name with more after it", "FIRSTS", "PATCH", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.expected, Lookup(image.Handle(), c.name, c.type));
  }
}

// A type named in full-width letters, which the ANSI name reaches through
// code page 932 and upper-casing; the image written field by field.
TEST(ResourceConformance, FullWidthTypeName) {
  testing_support::ScratchDir dir;
  dir.WriteFile("tiny.dll", testing_support::TinyImage::Write(u"\uFF34\uFF29\uFF2E\uFF39", 7, 1041,
                                                              "tiny data"));
  ResourceModule image(dir.HostPath("tiny.dll").string());
  ASSERT_TRUE(image.Opened()) << image.Problem();
  const char upper[] = "\x82\x73\x82\x68\x82\x6d\x82\x78";  // ＴＩＮＹ
  const char lower[] = "\x82\x94\x82\x89\x82\x8e\x82\x99";  // ｔｉｎｙ
  EXPECT_EQ("tiny data", Lookup(image.Handle(), "#7", upper));
  EXPECT_EQ("tiny data", Lookup(image.Handle(), MAKEINTRESOURCEA(7), lower));
  EXPECT_EQ(kNone, Lookup(image.Handle(), "#7", "TINY"));
  EXPECT_EQ(kNone, Lookup(image.Handle(), "#8", upper));
}

// The update package: each payload under the fixture's type and id, with
// the staged file's bytes, and the icon group, icon and version block.
TEST(ResourceConformance, UpdatePackage) {
  ResourceModule image(PLOVIK_PACKAGE_IMAGE);
  ASSERT_TRUE(image.Opened()) << image.Problem();
  for (const auto& payload : release_facts::Payloads()) {
    SCOPED_TRACE(payload.file);
    const std::string expected =
        testing_support::ReadHostFile(std::string(PLOVIK_PAYLOAD_DIR) + "/" + payload.file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, Lookup(image.Handle(), MAKEINTRESOURCEA(payload.id), payload.type.c_str()));
  }
  for (WORD type : {14, 3, 16}) {
    SCOPED_TRACE(type);
    const WORD id = type == 14 ? 101 : 1;
    HRSRC found = FindResourceA(image.Handle(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    ASSERT_NE(nullptr, found);
    EXPECT_GT(SizeofResource(image.Handle(), found), 0u);
  }
}

}  // namespace
