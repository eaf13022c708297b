#include "linux_program/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "linux_program/registry/text.h"

namespace linux_program {
namespace {

constexpr size_t kAnswerBytesKept = 64;
constexpr int kAsks = 3;

// Read from a pipe past the last answer.
std::string& Pending() {
  static std::string pending;
  return pending;
}

// Code page 932 text for the terminal; what does not decode shows as U+FFFD.
std::string ForTerminal(const std::string& text) {
  std::string out;
  Cp932ToUtf8Replacing(text, &out);
  return out;
}

const char* IconWord(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONWARNING:
      return "warning";
    case MB_ICONINFORMATION:
      return "information";
    default:
      return nullptr;
  }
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

// Writes all of `text` to `fd`; what cannot be written is lost.
void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Where a question is asked: the controlling terminal, opened for it, else
// standard error.
class Terminal {
 public:
  Terminal() : fd_(Open()) {}
  ~Terminal() {
    if (fd_ >= 0) close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void Say(const std::string& text) const { WriteAll(fd_ >= 0 ? fd_ : STDERR_FILENO, text); }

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
// `box` is shown first where standard output, a record, does not show it.
Answer Ask(const std::string& box, bool shownOnOutput) {
  Terminal terminal;
  if (!shownOnOutput) terminal.Say(box);
  for (int ask = 0; ask < kAsks; ++ask) {
    terminal.Say("[y/n] ");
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

}  // namespace

std::string BoxForPerson(const std::string& caption, const std::string& text, UINT style) {
  const char* icon = IconWord(style);
  return ForTerminal(caption) + (icon ? std::string(" (") + icon + ")" : "") + "\n" +
         ForTerminal(text) + "\n";
}

std::string BoxRecord(const std::string& caption, const std::string& text, UINT style) {
  char styleHex[16];
  std::snprintf(styleHex, sizeof styleHex, "%x", style);
  return "[MessageBox] caption=" + ForTerminal(caption) + " style=0x" + styleHex + "\n" +
         ForTerminal(text) + "\n[/MessageBox]\n";
}

std::string AnswerRecord(bool yes) { return std::string("(y/n)? ") + (yes ? "y" : "n") + "\n"; }

bool TerminalPresenter::Show(const std::string& caption, const std::string& text, UINT style,
                             bool asks) {
  const bool person = isatty(STDOUT_FILENO);
  const std::string box = BoxForPerson(caption, text, style);
  if (person) {
    std::fputs(box.c_str(), stdout);
  } else {
    std::fputs(BoxRecord(caption, text, style).c_str(), stdout);
  }
  bool yes = false;
  if (asks) {
    std::fflush(stdout);
    yes = answerYes_ || Ask(box, person) == Answer::Yes;
    // A terminal shows the answer as it is typed; the record and -y say it.
    if (!person) {
      std::fputs(AnswerRecord(yes).c_str(), stdout);
    } else if (answerYes_) {
      std::printf("[y/n] y\n");
    }
  }
  std::fflush(stdout);
  if (hold_ != nullptr) hold_->Shown(asks, yes);
  return yes;
}

}  // namespace linux_program
