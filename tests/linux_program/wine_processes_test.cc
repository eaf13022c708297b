// A Wine server found by its working directory: a process of the user
// working in a directory of the server's name, wherever it lies, also one
// removed under it; /proc that cannot be read leaves the answer open.
#include "linux_program/wine_guard/wine_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using linux_program::FindServerProcess;
using linux_program::ServerProcess;
using testing_support::ScratchDir;

const char kName[] = "server-fe00-1128e2";

// A child process working in `dir` until the object ends.
class WorkingIn {
 public:
  explicit WorkingIn(const std::string& dir) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const char said = chdir(dir.c_str()) == 0 ? 'y' : 'n';
      if (write(ready[1], &said, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char said = 'n';
    working_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == 'y';
    close(ready[0]);
  }
  ~WorkingIn() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool working() const { return working_; }

 private:
  pid_t pid_ = -1;
  bool working_ = false;
};

ServerProcess Find(const std::string& name, uid_t uid = getuid(), std::string* detail = nullptr,
                   const std::string& proc = "/proc") {
  std::string ignored;
  return FindServerProcess(proc, uid, name, detail ? detail : &ignored);
}

TEST(WineProcesses, AProcessOfTheUserWorkingInTheServersDirectory) {
  ScratchDir dir;
  const std::string server = dir.HostPath(std::string("any/parent/") + kName).string();
  std::filesystem::create_directories(server);
  std::filesystem::create_directories(dir.HostPath("xserver-fe00-1128e2/sub"));
  {
    WorkingIn process(server);
    ASSERT_TRUE(process.working());
    EXPECT_EQ(ServerProcess::Found, Find(kName));
    EXPECT_EQ(ServerProcess::None, Find("server-fe00-1128e3"));  // another prefix's
    EXPECT_EQ(ServerProcess::None, Find(kName, getuid() + 1));   // another user's
  }
  EXPECT_EQ(ServerProcess::None, Find(kName));  // it has ended
  {
    // A longer name, and a directory below the server's, are none.
    WorkingIn other(dir.HostPath("xserver-fe00-1128e2").string());
    WorkingIn below(dir.HostPath("xserver-fe00-1128e2/sub").string());
    ASSERT_TRUE(other.working() && below.working());
    EXPECT_EQ(ServerProcess::None, Find("server-fe00-1128e2"));
    EXPECT_EQ(ServerProcess::None, Find("sub-fe00-1128e2"));
  }
  {
    // Removed under a server, which runs on in it.
    WorkingIn process(server);
    ASSERT_TRUE(process.working());
    ASSERT_EQ(0, rmdir(server.c_str()));
    EXPECT_EQ(ServerProcess::Found, Find(kName));
  }
}

// A proc(5) of the test's own: numbered directories and their cwd links.
TEST(WineProcesses, WhatCannotBeReadLeavesItOpen) {
  ScratchDir dir;
  const std::filesystem::path proc = dir.HostPath("proc");
  const auto process = [&](const char* pid, uid_t owner) {
    std::filesystem::create_directories(proc / pid);
    EXPECT_EQ(0, chown((proc / pid).c_str(), owner, static_cast<gid_t>(-1)));
    return proc / pid / "cwd";
  };
  std::string detail;
  EXPECT_EQ(ServerProcess::Unknown, Find(kName, getuid(), &detail, proc.string()));
  EXPECT_EQ(proc.string() + ": No such file or directory", detail);
  ASSERT_EQ(0, symlink("/home/me", process("7", getuid()).c_str()));
  ASSERT_EQ(0, symlink((std::string("/tmp/.wine-0/") + kName).c_str(),
                       process("self", getuid()).c_str()));  // no process's number
  EXPECT_EQ(ServerProcess::None, Find(kName, getuid(), &detail, proc.string()));
  // A working directory of the user's that cannot be read.
  testing_support::WriteHostFile(process("12", getuid()).string(), "");
  EXPECT_EQ(ServerProcess::Unknown, Find(kName, getuid(), &detail, proc.string()));
  EXPECT_EQ((proc / "12/cwd").string() + ": Invalid argument", detail);
  // Another user's is not the user's concern.
  EXPECT_EQ(ServerProcess::None, Find(kName, getuid() + 1, &detail, proc.string()));
  // A server found says more than what could not be read.
  ASSERT_EQ(0, symlink((std::string("/tmp/.wine-0/") + kName + " (deleted)").c_str(),
                       process("30", getuid()).c_str()));
  EXPECT_EQ(ServerProcess::Found, Find(kName, getuid(), &detail, proc.string()));
}

}  // namespace
