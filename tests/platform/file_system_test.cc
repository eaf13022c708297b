// Copying, attributes, deleting, and directories.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class FileSystemTest : public LayerTest {
 protected:
  // Takes names relative to the scratch directory and passes their Windows-style paths.
  BOOL Copy(const char* from, const char* to, BOOL failIfExists) {
    return CopyFileA(dir_.PathOf(from).c_str(), dir_.PathOf(to).c_str(), failIfExists);
  }
  ScratchDir dir_{'T'};
};

TEST_F(FileSystemTest, CopyKeepsBytesLastWriteTimeAndReadOnly) {
  // Ends with a marker, so a copy cut short anywhere in the large body would not compare equal.
  const std::string bytes = std::string(200000, 'q') + "end";
  WriteHostFile(dir_.HostPath("src.bin"), bytes);
  // UTIME_OMIT leaves the access time alone; the modification time is set to exact seconds and
  // nanoseconds that the copy must carry over unchanged.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {981173106, 789123400}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.HostPath("src.bin").c_str(), times, 0), 0);
  // A read-only source must give a read-only copy, which reads back as ARCHIVE|READONLY.
  ASSERT_EQ(chmod(dir_.HostPath("src.bin").c_str(), 0444), 0);

  // failIfExists is TRUE, but the target does not exist yet, so the copy goes ahead.
  EXPECT_EQ(Copy("src.bin", "dst.bin", TRUE), TRUE);
  EXPECT_EQ(ReadHostFile(dir_.HostPath("dst.bin")), bytes);
  struct stat st;
  ASSERT_EQ(stat(dir_.HostPath("dst.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
  EXPECT_EQ(st.st_mtim.tv_nsec, 789123400);
  EXPECT_EQ(FileAttributes(dir_.PathOf("dst.bin").c_str()),
            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileSystemTest, CopyOverwritesOnlyWhenAllowed) {
  struct Case {
    const char* label;
    BOOL failIfExists;
    bool targetReadOnly;
    bool targetOpen;
    bool copied;
  };
  const Case cases[] = {
      {"overwrite allowed", FALSE, false, false, true},
      {"overwrite forbidden", TRUE, false, false, false},
      {"read-only target", FALSE, true, false, false},
      {"target open elsewhere", FALSE, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteHostFile(dir_.HostPath("src.txt"), "new");
    // A read-only case before may have left dst.txt at 0444, so its write bits are restored before
    // it is rewritten.
    chmod(dir_.HostPath("dst.txt").c_str(), 0644);
    WriteHostFile(dir_.HostPath("dst.txt"), "old");
    if (c.targetReadOnly) chmod(dir_.HostPath("dst.txt").c_str(), 0444);
    // Held open sharing only reads, so overwriting it must be refused.
    HANDLE open = c.targetOpen ? CreateFileA(dir_.PathOf("dst.txt").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                               : INVALID_HANDLE_VALUE;
    EXPECT_EQ(Copy("src.txt", "dst.txt", c.failIfExists), c.copied ? TRUE : FALSE);
    if (open != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(CloseHandle(open), TRUE);
    }
    EXPECT_EQ(ReadHostFile(dir_.HostPath("dst.txt")), c.copied ? "new" : "old");
  }
}

TEST_F(FileSystemTest, CopyRefusesDirectoriesMissingSourcesAndItself) {
  WriteHostFile(dir_.HostPath("f.txt"), "self");
  ASSERT_EQ(mkdir(dir_.HostPath("dir").c_str(), 0777), 0);
  EXPECT_EQ(Copy("f.txt", "dir", FALSE), FALSE);
  EXPECT_EQ(Copy("dir", "g.txt", FALSE), FALSE);
  EXPECT_EQ(Copy("missing.txt", "g.txt", FALSE), FALSE);
  // The target's directory "no" does not exist.
  EXPECT_EQ(Copy("f.txt", "no\\g.txt", FALSE), FALSE);
  EXPECT_FALSE(HostExists(dir_.HostPath("g.txt")));
  // Copying a file onto itself fails, and it must not truncate the source.
  EXPECT_EQ(Copy("f.txt", "f.txt", FALSE), FALSE);
  EXPECT_EQ(ReadHostFile(dir_.HostPath("f.txt")), "self") << "not truncated by copying onto itself";
}

TEST_F(FileSystemTest, ReadOnlyAttributeMapsToWriteBits) {
  WriteHostFile(dir_.HostPath("f.txt"), "x");
  ASSERT_EQ(chmod(dir_.HostPath("f.txt").c_str(), 0666), 0);
  EXPECT_EQ(SetFileAttributesA(dir_.PathOf("f.txt").c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  // READONLY clears every write bit: 0666 becomes 0444.
  EXPECT_EQ(HostMode(dir_.HostPath("f.txt")) & 0777, 0444u);
  EXPECT_EQ(FileAttributes(dir_.PathOf("f.txt").c_str()),
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(SetFileAttributesA(dir_.PathOf("f.txt").c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
  // NORMAL gives 0644 back, not the earlier 0666.
  EXPECT_EQ(HostMode(dir_.HostPath("f.txt")) & 0777, 0644u);
  EXPECT_EQ(FileAttributes(dir_.PathOf("f.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(SetFileAttributesA(dir_.PathOf("missing").c_str(), FILE_ATTRIBUTE_NORMAL), FALSE);
  EXPECT_EQ(FileAttributes(dir_.PathOf("missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileSystemTest, DeleteFollowsWin32Rules) {
  struct Case {
    const char* label;
    DWORD openShare;  // share mode of a handle held during the delete
    bool holdOpen;
    bool readOnly;
    bool deleted;
  };
  const Case cases[] = {
      {"plain file", 0, false, false, true},
      {"read-only file", 0, false, true, false},
      {"open without share-delete", FILE_SHARE_READ | FILE_SHARE_WRITE, true, false, false},
      {"open with share-delete", FILE_SHARE_READ | FILE_SHARE_DELETE, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteHostFile(dir_.HostPath("victim.txt"), "v");
    if (c.readOnly) chmod(dir_.HostPath("victim.txt").c_str(), 0444);
    HANDLE h = c.holdOpen ? CreateFileA(dir_.PathOf("victim.txt").c_str(), GENERIC_READ,
                                        c.openShare, nullptr, OPEN_EXISTING, 0, nullptr)
                          : INVALID_HANDLE_VALUE;
    EXPECT_EQ(DeleteFileA(dir_.PathOf("victim.txt").c_str()), c.deleted ? TRUE : FALSE);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(CloseHandle(h), TRUE);
    }
    EXPECT_EQ(HostExists(dir_.HostPath("victim.txt")), !c.deleted);
    // The mode is reset and the file removed so the next case starts fresh; when the file is
    // already deleted this does nothing.
    chmod(dir_.HostPath("victim.txt").c_str(), 0644);
    remove(dir_.HostPath("victim.txt").c_str());
  }
  ASSERT_EQ(mkdir(dir_.HostPath("dir").c_str(), 0777), 0);
  // DeleteFileA refuses directories and leaves them in place.
  EXPECT_EQ(DeleteFileA(dir_.PathOf("dir").c_str()), FALSE);
  EXPECT_TRUE(HostExists(dir_.HostPath("dir")));
  EXPECT_EQ(DeleteFileA(dir_.PathOf("missing").c_str()), FALSE);
}

TEST_F(FileSystemTest, DirectoriesAreCreatedOnceAndRemovedWhenEmpty) {
  EXPECT_EQ(CreateDirectoryA(dir_.PathOf("d").c_str(), nullptr), TRUE);
  EXPECT_EQ(FileAttributes(dir_.PathOf("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(CreateDirectoryA(dir_.PathOf("d").c_str(), nullptr), FALSE) << "exists";
  // Parent "x" does not exist, so nothing is created.
  EXPECT_EQ(CreateDirectoryA(dir_.PathOf("x\\y").c_str(), nullptr), FALSE) << "no parent";
  WriteHostFile(dir_.HostPath("d/f.txt"), "f");
  EXPECT_EQ(CreateDirectoryA(dir_.PathOf("d\\f.txt").c_str(), nullptr), FALSE) << "a file is there";
  EXPECT_EQ(RemoveDirectoryA(dir_.PathOf("d").c_str()), FALSE) << "not empty";
  // RemoveDirectoryA refuses a file, just as DeleteFileA refuses a directory.
  EXPECT_EQ(RemoveDirectoryA(dir_.PathOf("d\\f.txt").c_str()), FALSE) << "not a directory";
  EXPECT_EQ(DeleteFileA(dir_.PathOf("d\\f.txt").c_str()), TRUE);
  EXPECT_EQ(RemoveDirectoryA(dir_.PathOf("d").c_str()), TRUE);
  EXPECT_FALSE(HostExists(dir_.HostPath("d")));
  // Removing a directory that is already gone fails.
  EXPECT_EQ(RemoveDirectoryA(dir_.PathOf("d").c_str()), FALSE);
}

}  // namespace
}  // namespace platform_test
