// Message boxes on the terminal. The box goes to standard output between
// marker lines a script can find; a question box then reads its answer, one
// line, from standard input.
//
//   [MessageBox] caption=<caption> style=0x<style>
//   <text>
//   [/MessageBox]
//   (y/n)?
//
// An answer is y, yes, n or no in any letter case (はい, いいえ), with blanks
// around it allowed; anything else is asked again, a few times, and then
// taken as No, as is the end of input. A line is read whole but only its
// start is kept, so a long one costs no more than its reading.
//
// A question answered Yes starts what it allows: the program's writes,
// which take well under a second and which an interrupted run would leave
// cut short. SIGINT, SIGTERM and SIGHUP are therefore held from that answer
// until the next box that asks nothing (the outcome) has been shown; then
// they take effect, as they asked.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "internal.h"
#include "platform/terminal.h"

namespace {

constexpr size_t kAnswerBytesKept = 64;
constexpr int kAsks = 3;

struct Dialogs {
  bool answerYes = false;
  bool holding = false;
  sigset_t before;
  std::string pending;  // read from a pipe past the last answer
};

Dialogs& State() {
  static Dialogs dialogs;
  return dialogs;
}

void HoldSignals() {
  Dialogs& state = State();
  if (state.holding) return;
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  state.holding = sigprocmask(SIG_BLOCK, &held, &state.before) == 0;
}

// Text for the terminal; bytes that do not decode become '?'.
std::string ToTerminal(LPCSTR text) {
  std::string in = text ? text : "";
  std::string out;
  if (platform::internal::Cp932ToUtf8(in, &out)) return out;
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const size_t n =
        platform::internal::IsCp932Lead(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2
                                                                                                : 1;
    std::string one;
    out += platform::internal::Cp932ToUtf8(in.substr(i, n), &one) ? one : "?";
    i += n - 1;
  }
  return out;
}

// One line from standard input, at most kAnswerBytesKept of it kept. What
// was read past the line is given back where the input is a file, and kept
// for the next answer where it is a pipe. False at end of input.
bool ReadAnswer(std::string* line) {
  std::string& pending = State().pending;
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
  if (s == "y" || s == "yes" || s == "ok" || s == "はい") return Answer::Yes;
  if (s == "n" || s == "no" || s == "cancel" || s == "いいえ") return Answer::No;
  return Answer::Unclear;
}

// Asks until a clear answer, a few times at most; No when none comes.
Answer Ask(const char* prompt, const char* choices) {
  for (int ask = 0; ask < kAsks; ++ask) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    std::string line;
    if (!ReadAnswer(&line)) {
      std::fputc('\n', stdout);
      return Answer::No;
    }
    const Answer answer = Understand(line);
    if (answer != Answer::Unclear) return answer;
    std::printf("Please answer %s.\n", choices);
  }
  return Answer::No;
}

int Result(UINT style) {
  const UINT buttons = style & 0xF;
  const bool yesNo = buttons == MB_YESNO;
  const char* prompt = yesNo ? "(y/n)? " : "(ok/cancel)? ";
  if (State().answerYes) {
    std::printf("%s%s\n", prompt, yesNo ? "y" : "ok");
    return yesNo ? IDYES : IDOK;
  }
  const bool yes = Ask(prompt, yesNo ? "y (yes) or n (no)" : "ok or cancel") == Answer::Yes;
  if (yesNo) return yes ? IDYES : IDNO;
  return yes ? IDOK : IDCANCEL;
}

}  // namespace

namespace platform {

void AnswerQuestionsYes() { State().answerYes = true; }

void ReleaseHeldSignals() {
  Dialogs& state = State();
  if (!state.holding) return;
  state.holding = false;
  sigprocmask(SIG_SETMASK, &state.before, nullptr);
}

}  // namespace platform

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  // Windows titles a box without a caption "Error".
  const std::string title = caption ? ToTerminal(caption) : "Error";
  std::printf("[MessageBox] caption=%s style=0x%x\n%s\n[/MessageBox]\n", title.c_str(), style,
              ToTerminal(text).c_str());
  const UINT buttons = style & 0xF;
  const bool asks = buttons == MB_YESNO || buttons == MB_OKCANCEL;
  const int result = asks ? Result(style) : IDOK;
  std::fflush(stdout);
  if (asks && (result == IDYES || result == IDOK)) {
    HoldSignals();
  } else if (!asks) {
    platform::ReleaseHeldSignals();
  }
  return result;
}
