// Message boxes on the terminal. Standard output keeps the record of what
// was shown: each box between marker lines a script can find, and after a
// question the answer taken.
//
//   [MessageBox] caption=<caption> style=0x<style>
//   <text>
//   [/MessageBox]
//   (y/n)? y
//
// The question itself is asked where the person is, as interactive tools
// ask: on the controlling terminal (/dev/tty, opened for the question), or
// on standard error where there is none. Where standard output is no
// terminal (a log, a pipe), the box's caption and text are shown there
// first; where it is one, the box is already on the screen, and the answer
// typed there is its record. The answer is one line read from standard
// input.
//
// An answer is y, yes, n or no in any letter case (はい, いいえ), with blanks
// around it allowed; anything else (ok and cancel too) is asked again, a few
// times, and then taken as No, as is the end of input. An OK/Cancel box
// takes the same answers: Yes is OK, No is Cancel. A line is read whole but only its
// start is kept, so a long one costs no more than its reading.
//
// With the setup's answerYes, a question is answered Yes without reading
// anything. After each box the setup's watcher, if any, is told (the Linux
// program holds signals while its writes run).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "internal.h"

namespace {

constexpr size_t kAnswerBytesKept = 64;
constexpr int kAsks = 3;

// Read from a pipe past the last answer.
std::string& Pending() {
  static std::string pending;
  return pending;
}

// Text for the terminal; bytes that do not decode become '?'.
std::string ToTerminal(LPCSTR text) {
  std::string in = text ? text : "";
  std::string out;
  if (platform::Cp932ToUtf8(in, &out)) return out;
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t n =
        platform::IsCp932Lead(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2 : 1;
    std::string one;
    out += platform::Cp932ToUtf8(in.substr(i, n), &one) ? one : "?";
    i += n - 1;
  }
  return out;
}

// One line from standard input, at most kAnswerBytesKept of it kept. What
// was read past the line is given back where the input is a file, and kept
// for the next answer where it is a pipe. False at end of input.
bool ReadAnswer(std::string* line) {
  std::string& pending = Pending();
  line->clear();
  bool any = false;
  for (;;) {
    if (pending.empty()) {
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return any;
      pending.assign(buffer, static_cast<size_t>(n));
    }
    any = true;
    const size_t end = pending.find('\n');
    const size_t length = end == std::string::npos ? pending.size() : end;
    if (line->size() < kAnswerBytesKept) {
      line->append(pending, 0, std::min(length, kAnswerBytesKept - line->size()));
    }
    if (end == std::string::npos) {
      pending.clear();
      continue;
    }
    pending.erase(0, end + 1);
    if (!pending.empty() &&
        lseek(STDIN_FILENO, -static_cast<off_t>(pending.size()), SEEK_CUR) >= 0) {
      pending.clear();
    }
    return true;
  }
}

enum class Answer { Yes, No, Unclear };

Answer Understand(std::string s) {
  const size_t first = s.find_first_not_of(" \t\r");
  s = first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r") + 1 - first);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (s == "y" || s == "yes" || s == "はい") return Answer::Yes;
  if (s == "n" || s == "no" || s == "いいえ") return Answer::No;
  return Answer::Unclear;
}

// Where a question is asked: the controlling terminal, opened for it, else
// standard error. What cannot be written there is lost; the answer is read
// all the same.
class Terminal {
 public:
  Terminal() : fd_(Open()) {}
  ~Terminal() {
    if (fd_ >= 0) close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void Say(const std::string& text) const {
    const int fd = fd_ >= 0 ? fd_ : STDERR_FILENO;
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  // A descriptor standard input, output or error lacks would stand in for
  // it: the answer would be read from the terminal.
  static int Open() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
  }

  const int fd_;
};

// Asks until a clear answer, a few times at most; No when none comes.
Answer Ask(const std::string& question) {
  Terminal terminal;
  if (!isatty(STDOUT_FILENO)) terminal.Say(question);
  for (int ask = 0; ask < kAsks; ++ask) {
    terminal.Say("(y/n)? ");
    std::string line;
    if (!ReadAnswer(&line)) {
      terminal.Say("\n");
      return Answer::No;
    }
    const Answer answer = Understand(line);
    if (answer != Answer::Unclear) return answer;
    terminal.Say("Please answer y (yes) or n (no).\n");
  }
  return Answer::No;
}

int Result(UINT style, const std::string& question) {
  const UINT buttons = style & 0xF;
  const bool yesNo = buttons == MB_YESNO;
  const bool answerYes = platform::internal::AnswerQuestionsYes();
  std::fflush(stdout);
  const bool yes = answerYes || Ask(question) == Answer::Yes;
  // A terminal shows the answer as it is typed.
  if (answerYes || !isatty(STDOUT_FILENO)) std::printf("(y/n)? %s\n", yes ? "y" : "n");
  if (yesNo) return yes ? IDYES : IDNO;
  return yes ? IDOK : IDCANCEL;
}

}  // namespace

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  // Windows titles a box without a caption "Error".
  const std::string title = caption ? ToTerminal(caption) : "Error";
  const std::string body = ToTerminal(text);
  std::printf("[MessageBox] caption=%s style=0x%x\n%s\n[/MessageBox]\n", title.c_str(), style,
              body.c_str());
  const UINT buttons = style & 0xF;
  const bool asks = buttons == MB_YESNO || buttons == MB_OKCANCEL;
  const int result = asks ? Result(style, title + "\n" + body + "\n") : IDOK;
  std::fflush(stdout);
  platform::internal::TellBoxShown(asks, result);
  return result;
}
