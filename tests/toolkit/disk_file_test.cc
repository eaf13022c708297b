// DiskFile on the platform's real files: binding, writing, reading, times,
// copying and deleting, with the edge cases of sizes, offsets and paths.
#include <filesystem>

#include "tests/toolkit/disk_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::Sequence;

// SYSTEMTIME fields in order: year, month, day of week, day, hour, minute, second, milliseconds.
constexpr SYSTEMTIME kStamp = {2005, 12, 3, 21, 17, 51, 6, 0};

// Compares every field byte for byte, the day of week and milliseconds included, so a round trip
// must keep them all.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A new object answers with an empty name, not null; its count starts at 1, so AddRef gives 2 and
// Release gives 1 again, leaving the fixture's own Release to reach 0.
TEST_F(DiskFileTest, NewObjectIsUnbound) {
  ASSERT_NE(nullptr, file->GetName());
  EXPECT_STREQ("", file->GetName());
  EXPECT_EQ(0, file->GetPos());
  EXPECT_EQ(2, file->AddRef());
  EXPECT_EQ(1, file->Release());
}

TEST_F(DiskFileTest, OpenForWritingCreatesOrEmpties) {
  ASSERT_TRUE(file->Open(dir.PathOf("new.bin").c_str(), true));
  EXPECT_TRUE(dir.Exists("new.bin"));
  EXPECT_EQ(Bytes{}, dir.ReadFile("new.bin"));
  EXPECT_EQ(dir.PathOf("new.bin"), file->GetName());

  dir.WriteFile("old.bin", Sequence(50));
  // The offset is moved to 20 so that the next writing open can be seen to reset it to 0 while
  // emptying the 50-byte file.
  ASSERT_TRUE(file->SetPos(20));
  ASSERT_TRUE(file->Open(dir.PathOf("old.bin").c_str(), true));
  EXPECT_EQ(0, file->GetPos());
  EXPECT_EQ(Bytes{}, dir.ReadFile("old.bin"));
}

TEST_F(DiskFileTest, PathLengthLimit) {
  // 259 bytes is the longest path accepted; at 260 Open refuses before anything is created, and a
  // null or empty path is refused as well.
  const std::string longest = PathOfLength(259);
  EXPECT_TRUE(file->Open(longest.c_str(), true));
  EXPECT_EQ(longest, file->GetName());

  const std::string tooLong = PathOfLength(260);
  EXPECT_FALSE(file->Open(tooLong.c_str(), true));
  EXPECT_STREQ("", file->GetName());
  EXPECT_FALSE(dir.Exists(NameOf(tooLong)));
  EXPECT_FALSE(file->Open(nullptr, true));
  EXPECT_FALSE(file->Open("", false));
}

TEST_F(DiskFileTest, DirectoriesAndMissingFilesAreRefused) {
  fs::create_directory(dir.HostPath("sub"));
  EXPECT_FALSE(file->Open(dir.PathOf("sub").c_str(), true));
  EXPECT_FALSE(file->Open(dir.PathOf("sub").c_str(), false));
  EXPECT_FALSE(file->Open(dir.PathOf("missing.bin").c_str(), false));
  // A writing open into a directory that does not exist fails instead of making the directory.
  EXPECT_FALSE(file->Open(dir.PathOf("nodir\\x.bin").c_str(), true));
  EXPECT_FALSE(dir.Exists("missing.bin"));
}

TEST_F(DiskFileTest, FailedOpenForgetsTheEarlierBinding) {
  BindTo("kept.bin", Sequence(4));
  ASSERT_TRUE(file->SetPos(2));
  EXPECT_FALSE(file->Open(dir.PathOf("missing.bin").c_str(), false));
  EXPECT_STREQ("", file->GetName());
  EXPECT_EQ(0, file->GetPos());
  MemBlock* block = BlockOf(Sequence(3, 9));
  // After the failed Open nothing is bound, so Write fails instead of writing into kept.bin.
  EXPECT_FALSE(file->Write(block));
  block->Release();
  EXPECT_EQ(Sequence(4), dir.ReadFile("kept.bin"));
}

TEST_F(DiskFileTest, ReadOnlyFileRefusesWriting) {
  dir.WriteFile("ro.bin", Sequence(8));
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  // Tries a write open of the read-only file directly; where the platform allows it, the checks
  // below could not fail and the test is skipped.
  HANDLE probe = CreateFileA(dir.PathOf("ro.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "the platform itself lets this user write a read-only file (Wine as root)";
  }
  // The writing open is refused while the reading open works; Write and SetTime then fail too,
  // because each needs an updating open of the file.
  EXPECT_FALSE(file->Open(dir.PathOf("ro.bin").c_str(), true));
  EXPECT_TRUE(file->Open(dir.PathOf("ro.bin").c_str(), false));
  MemBlock* block = BlockOf(Sequence(3, 9));
  EXPECT_FALSE(file->Write(block));
  block->Release();
  MemBlock* stamp = StampOf(kStamp);
  EXPECT_FALSE(file->SetTime(stamp));
  stamp->Release();
  EXPECT_EQ(Sequence(8), dir.ReadFile("ro.bin"));
  // Clearing the read-only attribute lets the scratch directory remove the file afterwards.
  SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Sizes up to 0x7FFFFFFF, the largest LONG, open and are reported; from 0x80000000 on, the reading
// open refuses and GetSize reports -1.
TEST_F(DiskFileTest, TwoGibibyteRule) {
  const struct {
    const char* name;
    uintmax_t size;
    bool opens;
    LONG reported;
  } cases[] = {
      {"largest.bin", 0x7FFFFFFFu, true, 0x7FFFFFFF},
      {"toolarge.bin", 0x80000000u, false, -1},
      {"huge.bin", 0x100000005ull, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(c.name, {});
    fs::resize_file(dir.HostPath(c.name), c.size);  // sparse: no data blocks
    EXPECT_EQ(c.opens, file->Open(dir.PathOf(c.name).c_str(), false));
    // GetSize measures whatever is bound; bind writing-free through a copy of
    // the name when the reading open refuses.
    if (!c.opens) {
      // A writing open checks no size, so an empty probe.bin is bound this way, then removed, and
      // the large file is renamed onto its name.
      ASSERT_TRUE(file->Open(dir.PathOf("probe.bin").c_str(), true));
      fs::remove(dir.HostPath("probe.bin"));
      fs::rename(dir.HostPath(c.name), dir.HostPath("probe.bin"));
    }
    EXPECT_EQ(c.reported, file->GetSize());
    fs::remove(dir.HostPath(c.opens ? c.name : "probe.bin"));
  }
}

// SetPos works on an unbound object: a negative offset is refused and leaves the old offset, while
// 0x7FFFFFFF is accepted.
TEST_F(DiskFileTest, SetPosRefusesNegativeOffsets) {
  EXPECT_TRUE(file->SetPos(5));
  EXPECT_FALSE(file->SetPos(-1));
  EXPECT_EQ(5, file->GetPos());
  EXPECT_TRUE(file->SetPos(0x7FFFFFFF));
  EXPECT_EQ(0x7FFFFFFF, file->GetPos());
}

TEST_F(DiskFileTest, WriteNeverStartsPastTheEnd) {
  BindTo("ten.bin", Sequence(10));
  // Offset 50 lies past the 10-byte end; the write starts at the end instead, so the 5 bytes
  // follow byte 10 and the offset becomes 15, with no gap.
  ASSERT_TRUE(file->SetPos(50));
  MemBlock* five = BlockOf(Sequence(5, 100));
  EXPECT_TRUE(file->Write(five));
  five->Release();
  EXPECT_EQ(15, file->GetPos());
  Bytes expected = Sequence(10);
  Bytes tail = Sequence(5, 100);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(expected, dir.ReadFile("ten.bin"));
}

TEST_F(DiskFileTest, WriteIsCutAtTheLargestOffset) {
  BindTo("ten.bin", Sequence(10));
  // 2147483640 plus 100 would pass 0x7FFFFFFF, so the block is first cut to the 7 bytes that fit
  // (2147483647 - 2147483640); the start then moves back to the end, 10, leaving 17 bytes and
  // offset 17.
  ASSERT_TRUE(file->SetPos(2147483640));
  MemBlock* hundred = BlockOf(Sequence(100, 50));
  EXPECT_TRUE(file->Write(hundred));  // cut to 7 before the offset moves back to 10
  hundred->Release();
  EXPECT_EQ(17, file->GetPos());
  Bytes expected = Sequence(10);
  Bytes seven = Sequence(7, 50);
  expected.insert(expected.end(), seven.begin(), seven.end());
  EXPECT_EQ(expected, dir.ReadFile("ten.bin"));
}

TEST_F(DiskFileTest, WriteOverwritesWithoutShortening) {
  BindTo("hundred.bin", Bytes(100, 0xAA));
  MemBlock* ten = BlockOf(Sequence(10));
  EXPECT_TRUE(file->Write(ten));
  EXPECT_EQ(10, file->GetPos());
  // The second write lands at 10, after the first, and the 100-byte file keeps its length and its
  // 0xAA tail.
  EXPECT_TRUE(file->Write(ten));  // the offset moved on
  ten->Release();
  Bytes expected(100, 0xAA);
  for (int i = 0; i < 20; ++i) expected[i] = static_cast<BYTE>(1 + i % 10);
  EXPECT_EQ(expected, dir.ReadFile("hundred.bin"));
}

TEST_F(DiskFileTest, EmptyAndMissingWrites) {
  BindTo("five.bin", Sequence(5));
  ASSERT_TRUE(file->SetPos(3));
  MemBlock* empty = new MemBlock;
  // An empty block writes nothing yet succeeds, leaving the offset at 3; a null block fails.
  EXPECT_TRUE(file->Write(empty));
  EXPECT_EQ(3, file->GetPos());
  EXPECT_EQ(Sequence(5), dir.ReadFile("five.bin"));
  EXPECT_FALSE(file->Write(nullptr));
  fs::remove(dir.HostPath("five.bin"));
  // With the file gone even an empty write fails, and its updating open does not make the file
  // again.
  EXPECT_FALSE(file->Write(empty));
  EXPECT_FALSE(dir.Exists("five.bin"));
  empty->Release();
}

// More than 3 MiB is written in one call and must arrive whole.
TEST_F(DiskFileTest, WholePayloadWrite) {
  const Bytes payload = Sequence(3 * 1024 * 1024 + 7, 11);
  ASSERT_TRUE(file->Open(dir.PathOf("payload.bin").c_str(), true));
  MemBlock* block = BlockOf(payload);
  EXPECT_TRUE(file->Write(block));
  block->Release();
  EXPECT_EQ(payload, dir.ReadFile("payload.bin"));
}

TEST_F(DiskFileTest, TimeRoundTripInLocalTime) {
  BindTo("stamped.bin", Sequence(4));
  // SetTime uses only the first 16 bytes, the size of a SYSTEMTIME; the 0xFF filler in the last 4
  // must change nothing.
  MemBlock* stamp = StampOf(kStamp, 20);  // only the first 16 bytes count
  std::memset(static_cast<BYTE*>(stamp->GetData()) + 16, 0xFF, 4);
  EXPECT_TRUE(file->SetTime(stamp));
  stamp->Release();
  MemBlock* readBack = file->GetTime();
  ASSERT_NE(nullptr, readBack);
  // GetTime returns exactly 16 bytes, and the local time read back equals the one set, the day of
  // week included, while the contents stay untouched.
  EXPECT_EQ(16, readBack->GetSize());
  EXPECT_TRUE(SameTime(kStamp, *static_cast<SYSTEMTIME*>(readBack->GetData())));
  readBack->Release();
  EXPECT_EQ(Sequence(4), dir.ReadFile("stamped.bin"));
}

TEST_F(DiskFileTest, SetTimeRefusals) {
  BindTo("file.bin", Sequence(4));
  MemBlock* before = file->GetTime();
  ASSERT_NE(nullptr, before);
  // A null block, a 15-byte block and month 13 are each refused, and the file's time read before
  // and after stays the same.
  SYSTEMTIME badMonth = kStamp;
  badMonth.wMonth = 13;
  MemBlock* shortStamp = StampOf(kStamp, 15);
  MemBlock* bad = StampOf(badMonth);
  EXPECT_FALSE(file->SetTime(nullptr));
  EXPECT_FALSE(file->SetTime(shortStamp));
  EXPECT_FALSE(file->SetTime(bad));
  MemBlock* after = file->GetTime();
  ASSERT_NE(nullptr, after);
  EXPECT_TRUE(SameTime(*static_cast<SYSTEMTIME*>(before->GetData()),
                       *static_cast<SYSTEMTIME*>(after->GetData())));

  fs::create_directory(dir.HostPath("sub"));
  DiskFile* directory = new DiskFile;
  // The second object is bound through a file that is then replaced by a directory of the same
  // name.
  ASSERT_TRUE(directory->Open(dir.PathOf("sub\\inner.bin").c_str(), true));
  fs::remove(dir.HostPath("sub/inner.bin"));
  fs::create_directory(dir.HostPath("sub/inner.bin"));  // the bound name is now a directory
  MemBlock* good = StampOf(kStamp);
  // On a bound name that is now a directory, SetTime fails, GetTime and Read give null, and
  // GetSize gives 0.
  EXPECT_FALSE(directory->SetTime(good));
  EXPECT_EQ(nullptr, directory->GetTime());
  EXPECT_EQ(nullptr, directory->Read(5));
  EXPECT_EQ(0, directory->GetSize());
  EXPECT_EQ(0, directory->Release());
  for (MemBlock* block : {before, after, shortStamp, bad, good}) block->Release();
}

TEST_F(DiskFileTest, GetSizeAndGetTimeOfWhatIsNotThere) {
  // GetSize gives 0 for an unbound object, an empty file and a missing file alike, and GetTime
  // gives null when there is no file.
  EXPECT_EQ(0, file->GetSize());  // unbound
  EXPECT_EQ(nullptr, file->GetTime());
  BindTo("empty.bin", {});
  EXPECT_EQ(0, file->GetSize());
  fs::remove(dir.HostPath("empty.bin"));
  EXPECT_EQ(0, file->GetSize());
  EXPECT_EQ(nullptr, file->GetTime());
}

TEST_F(DiskFileTest, ReadFromTheOffset) {
  BindTo("ten.bin", Sequence(10));
  // A negative length gives null, while a zero length gives an empty block rather than null.
  EXPECT_EQ(nullptr, file->Read(-1));
  MemBlock* none = file->Read(0);
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(0, none->GetSize());
  none->Release();

  // Asking for more than remains returns what there is: all 10 bytes, with the offset moved to 10.
  MemBlock* all = file->Read(100);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(Sequence(10), BytesOf(all));
  EXPECT_EQ(10, file->GetPos());
  all->Release();
  // At the end an empty block comes back and the offset stays at 10.
  MemBlock* atEnd = file->Read(5);
  ASSERT_NE(nullptr, atEnd);
  EXPECT_EQ(0, atEnd->GetSize());
  EXPECT_EQ(10, file->GetPos());
  atEnd->Release();

  ASSERT_TRUE(file->SetPos(4));
  // Sequence counts from 1, so the bytes at offsets 4 to 6 are 5, 6 and 7, and the offset becomes
  // 7.
  MemBlock* middle = file->Read(3);
  ASSERT_NE(nullptr, middle);
  EXPECT_EQ((Bytes{5, 6, 7}), BytesOf(middle));
  EXPECT_EQ(7, file->GetPos());
  middle->Release();

  // An offset past the end, 11 of 10, gives null and leaves the offset where it was.
  ASSERT_TRUE(file->SetPos(11));
  EXPECT_EQ(nullptr, file->Read(5));
  EXPECT_EQ(11, file->GetPos());

  // At 0x7FFFFFFF no byte fits below the largest offset, so the length is cut to 0 and, as with
  // Read(0), an empty block comes back instead of the null seen at 11.
  ASSERT_TRUE(file->SetPos(0x7FFFFFFF));
  MemBlock* cut = file->Read(5);
  ASSERT_NE(nullptr, cut);
  EXPECT_EQ(0, cut->GetSize());
  cut->Release();
}

TEST_F(DiskFileTest, ReadOfEmptyMissingAndDirectory) {
  BindTo("empty.bin", {});
  MemBlock* empty = file->Read(10);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, empty->GetSize());
  empty->Release();
  fs::remove(dir.HostPath("empty.bin"));
  // A missing file gives null even for a zero length; a directory of that name gives null too.
  EXPECT_EQ(nullptr, file->Read(0));
  fs::create_directory(dir.HostPath("empty.bin"));
  EXPECT_EQ(nullptr, file->Read(1));
}

TEST_F(DiskFileTest, SharingAllowsOnlyReadersBeside) {
  BindTo("shared.bin", Sequence(6));
  const std::string path = dir.PathOf("shared.bin");
  MemBlock* block = BlockOf(Sequence(2, 40));

  // The other reader shares reading only: our Read opens for reading and succeeds, but Write needs
  // write access and is refused.
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  MemBlock* read = file->Read(6);
  EXPECT_NE(nullptr, read);  // readers share with readers
  if (read != nullptr) read->Release();
  ASSERT_TRUE(file->SetPos(0));
  EXPECT_FALSE(file->Write(block));  // but not with a writer
  CloseHandle(reader);

  // A foreign writer that shares reading is still shut out of our Read, since our reading open
  // shares reading only and so cannot coexist with another writer.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  EXPECT_EQ(nullptr, file->Read(6));  // our reading open shares reading only
  EXPECT_FALSE(file->Write(block));
  CloseHandle(writer);

  // Once both foreign handles are closed the same write succeeds.
  EXPECT_TRUE(file->Write(block));
  block->Release();
}

TEST_F(DiskFileTest, CopyToFilesAndDirectories) {
  BindTo("source.bin", Sequence(30));
  dir.WriteFile("target.bin", Bytes(5, 0xEE));
  // CopyTo replaces an existing 5-byte target with the 30-byte source, and the object stays bound
  // to the source.
  EXPECT_TRUE(file->CopyTo(dir.PathOf("target.bin").c_str()));
  EXPECT_EQ(Sequence(30), dir.ReadFile("target.bin"));
  EXPECT_EQ(dir.PathOf("source.bin"), file->GetName());

  // Null, empty and 260-byte destinations are refused without creating anything, while 259 bytes
  // is accepted.
  EXPECT_FALSE(file->CopyTo(nullptr));
  EXPECT_FALSE(file->CopyTo(""));
  const std::string tooLong = PathOfLength(260);
  EXPECT_FALSE(file->CopyTo(tooLong.c_str()));
  EXPECT_FALSE(dir.Exists(NameOf(tooLong)));
  EXPECT_TRUE(file->CopyTo(PathOfLength(259).c_str()));

  dir.WriteFile("tree", Sequence(3));
  DiskFile* tree = new DiskFile;
  ASSERT_TRUE(tree->Open(dir.PathOf("tree").c_str(), false));
  fs::remove(dir.HostPath("tree"));
  // With the bound name now a directory holding a subdirectory, CopyTo makes an empty directory at
  // the destination and copies none of its contents.
  fs::create_directories(dir.HostPath("tree/deeper"));  // the bound name is now a directory
  EXPECT_TRUE(tree->CopyTo(dir.PathOf("made").c_str()));
  EXPECT_TRUE(fs::is_directory(dir.HostPath("made")));
  EXPECT_TRUE(fs::is_empty(dir.HostPath("made")));
  // A second copy fails because the destination now exists.
  EXPECT_FALSE(tree->CopyTo(dir.PathOf("made").c_str()));  // something is there already
  EXPECT_EQ(0, tree->Release());
}

TEST_F(DiskFileTest, UnboundObjectsRefuseAtOnce) {
  // With nothing bound, CopyTo and Delete fail at once and create nothing.
  EXPECT_FALSE(file->CopyTo(dir.PathOf("x.bin").c_str()));
  EXPECT_FALSE(file->Delete());
  EXPECT_FALSE(dir.Exists("x.bin"));
}

TEST_F(DiskFileTest, DeleteFilesAndEmptyDirectories) {
  BindTo("doomed.bin", Sequence(3));
  EXPECT_TRUE(file->Delete());
  EXPECT_FALSE(dir.Exists("doomed.bin"));
  // After Delete the name stays bound; GetSize then gives 0, and a second Delete finds nothing and
  // fails.
  EXPECT_EQ(dir.PathOf("doomed.bin"), file->GetName());
  EXPECT_EQ(0, file->GetSize());
  EXPECT_FALSE(file->Delete());  // nothing there any more

  // An empty directory at the bound name is removed by the same Delete.
  fs::create_directory(dir.HostPath("doomed.bin"));
  EXPECT_TRUE(file->Delete());
  EXPECT_FALSE(dir.Exists("doomed.bin"));
}

TEST_F(DiskFileTest, DeleteOfADirectoryWithEntriesGivesUp) {
  BindTo("full", Sequence(1));
  fs::remove(dir.HostPath("full"));
  fs::create_directory(dir.HostPath("full"));
  dir.WriteFile("full/entry.bin", Sequence(1));
  // The directory still holds an entry, so every removal attempt fails and Delete gives up after
  // its 50 attempts with their 10 ms waits, leaving the entry in place.
  EXPECT_FALSE(file->Delete());  // after its 50 attempts
  EXPECT_TRUE(dir.Exists("full/entry.bin"));
}

}  // namespace
