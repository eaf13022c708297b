// The layer's main(): WinMain receives the arguments as one Windows command
// line in code page 932.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

// The host environment, passed unchanged to the spawned probe.
extern char** environ;

namespace platform_test {
namespace {

class EntryTest : public LayerTest {};

// Runs the probe with `args`; gives its output and exit status.
std::string RunProbe(const std::vector<std::string>& args, int* status) {
  // The pipe carries the probe's stdout back: the child gets the write end duplicated onto STDOUT
  // and closes the read end.
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  std::string program = PLOVIK_ENTRY_PROBE;
  argv.push_back(&program[0]);
  // posix_spawn wants mutable char*, so the arguments are copied into `copies`, which must outlive
  // the spawn call.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end before reading; otherwise read would never see end of file and
  // the loop would block.
  close(out[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(out[0]);
  // Spawn failure is reported only after both pipe ends are closed, and `status` is then left as
  // the caller set it.
  if (rc != 0) return "spawn failed";
  waitpid(pid, status, 0);
  return output;
}

TEST_F(EntryTest, WinMainGetsAQuotedCodePage932CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"plain"}, "plain"},
      {{"/s", "two words"}, "/s \"two words\""},
      {{""}, "\"\""},
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"a dir\\"}, "\"a dir\\\\\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"ソ"}, "\x83\x5C"},
      {{"ソ x"}, "\"\x83\x5C x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int status = -1;
    const std::string output = RunProbe(c.args, &status);
    // Example: {"a dir\\"} is quoted because of the space, and its trailing backslash is doubled
    // before the closing quote.
    EXPECT_EQ(output, "[" + c.line + "] show=1 instance=1\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
  }
}

}  // namespace
}  // namespace platform_test
