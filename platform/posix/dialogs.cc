// Message boxes on the terminal. The box goes to standard output between
// marker lines a script can find; a question box then reads its answer, one
// line, from standard input.
//
//   [MessageBox] caption=<caption> style=0x<style>
//   <text>
//   [/MessageBox]
//   (y/n)?
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal.h"

namespace {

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

// One line from standard input, read a byte at a time so that nothing past
// the answer is consumed. False at end of input.
bool ReadAnswer(std::string* line) {
  line->clear();
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line->empty();
    if (c == '\n') break;
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool IsYes(const std::string& s) {
  return s == "y" || s == "Y" || s == "yes" || s == "Yes" || s == "YES";
}

}  // namespace

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  // Windows titles a box without a caption "Error".
  const std::string title = caption ? ToTerminal(caption) : "Error";
  std::printf("[MessageBox] caption=%s style=0x%x\n%s\n[/MessageBox]\n", title.c_str(), style,
              ToTerminal(text).c_str());
  const UINT buttons = style & 0xF;
  if (buttons != MB_YESNO && buttons != MB_OKCANCEL) {
    std::fflush(stdout);
    return IDOK;
  }
  std::fputs(buttons == MB_YESNO ? "(y/n)? " : "(ok/cancel)? ", stdout);
  std::fflush(stdout);
  std::string answer;
  const bool answered = ReadAnswer(&answer);
  if (!answered) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (buttons == MB_YESNO) return answered && IsYes(answer) ? IDYES : IDNO;
  return answered && (IsYes(answer) || answer == "ok" || answer == "OK") ? IDOK : IDCANCEL;
}
