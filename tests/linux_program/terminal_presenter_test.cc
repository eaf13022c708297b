// The program's boxes on a terminal, shown through the layer's MessageBoxA:
// what they print, where they ask and how they read answers. Each box is
// shown in a child process of its own session, so that its controlling
// terminal (none, or a pseudo-terminal of the test's) is the test's choice.
#include "linux_program/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "linux_program/run/signal_hold.h"
#include "platform/setup.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"

namespace linux_program_test {
namespace {

using platform_test::LayerTest;
using testing_support::ReadHostFile;
using testing_support::ScratchDir;
using testing_support::WriteHostFile;

// The controlling terminal: none, or a pseudo-terminal that standard output
// goes to as well (OutputToo).
enum class Tty { None, Pseudo, OutputToo };
enum class Input { File, Directory, Closed };

// What one box did: its result, what went to standard output and standard
// error, what the pseudo-terminal received, and what of the input was left.
struct Shown {
  int result = -1;
  std::string out, err, tty, unread;
};

class TerminalBoxTest : public LayerTest {
 protected:
  Shown Show(const char* text, const char* caption, UINT style, const std::string& input,
             Tty tty = Tty::None, Input kind = Input::File, bool yesOption = false) {
    Shown shown;
    WriteHostFile(dir_.HostPath("stdin"), input);
    const int in = open(dir_.HostPath(kind == Input::Directory ? "" : "stdin").c_str(), O_RDONLY);
    const int out = open(dir_.HostPath("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(dir_.HostPath("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int master = -1;
    std::string slave;
    if (tty != Tty::None) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master, 0);
      EXPECT_EQ(grantpt(master), 0);
      EXPECT_EQ(unlockpt(master), 0);
      slave = ptsname(master);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      // A new session has no controlling terminal until it opens one. A
      // child that waits for input that never comes is ended.
      setsid();
      alarm(60);
      const int terminal = slave.empty() ? -1 : open(slave.c_str(), O_RDWR);
      dup2(in, STDIN_FILENO);
      if (kind == Input::Closed) close(STDIN_FILENO);
      dup2(tty == Tty::OutputToo ? terminal : out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      linux_program::SignalHold hold;
      linux_program::TerminalPresenter presenter(yesOption, &hold);
      platform::Setup setup;
      setup.presenter = &presenter;
      platform::InstallSetup(std::move(setup));
      const int result = MessageBoxA(nullptr, text, caption, style);
      std::fflush(stdout);
      _exit(result);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    shown.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(out);
    close(err);
    shown.out = ReadHostFile(dir_.HostPath("stdout"));
    shown.err = ReadHostFile(dir_.HostPath("stderr"));
    char c;
    while (kind == Input::File && read(in, &c, 1) == 1) shown.unread.push_back(c);
    close(in);
    if (master >= 0) {
      // The terminal writes "\r\n" for each "\n"; what is left once the
      // child has gone is read until the terminal reports its end.
      fcntl(master, F_SETFL, O_NONBLOCK);
      while (read(master, &c, 1) == 1) {
        if (c != '\r') shown.tty.push_back(c);
      }
      close(master);
    }
    return shown;
  }

  ScratchDir dir_{'T'};
};

TEST_F(TerminalBoxTest, QuestionsReadOneAnswerLine) {
  struct Case {
    const char* label;
    UINT style;
    std::string input;
    int result;
    const char* unread;
    int asked;               // how often "[y/n] " was asked
    const char* after = "";  // said after the last time: the input ended, or no answer
  };
  const Case cases[] = {
      {"y", MB_YESNO, "y\nnext\n", IDYES, "next\n", 1},
      {"Y", MB_YESNO | MB_ICONQUESTION, "Y\n", IDYES, "", 1},
      {"yes with CR", MB_YESNO, "yes\r\n", IDYES, "", 1},
      {"YES with blanks", MB_YESNO, " \tYES \n", IDYES, "", 1},
      {"はい", MB_YESNO, "はい\n", IDYES, "", 1},
      {"n", MB_YESNO, "n\n", IDNO, "", 1},
      {"No", MB_YESNO, "No\ny\n", IDNO, "y\n", 1},
      {"いいえ", MB_YESNO, "いいえ\n", IDNO, "", 1},
      {"asked again", MB_YESNO, "yeah\n\ny\nnext\n", IDYES, "next\n", 3},
      {"three unclear answers are No", MB_YESNO, "maybe\nyeah\n y y\ny\n", IDNO, "y\n", 3,
       "Please answer y (yes) or n (no).\n"},
      {"end of input", MB_YESNO, "", IDNO, "", 1, "\n"},
      {"end of input after an unclear one", MB_YESNO, "yep\n", IDNO, "", 2, "\n"},
      {"last line without newline", MB_YESNO, "y", IDYES, "", 1},
      {"a long line is read whole", MB_YESNO, std::string(1 << 20, 'y') + "\nn\nx\n", IDNO, "x\n",
       2},
      {"ok box reads nothing", MB_OK, "y\n", IDOK, "y\n", 0},
      {"error box reads nothing", MB_OK | MB_ICONERROR, "", IDOK, "", 0},
      {"ok/cancel confirmed", MB_OKCANCEL, "y\n", IDOK, "", 1},
      {"ok/cancel cancelled", MB_OKCANCEL, "no\n", IDCANCEL, "", 1},
      // Only the answers listed: ok and cancel are asked again.
      {"ok and cancel are no answer", MB_YESNO, "ok\ncancel\ny\n", IDYES, "", 3},
      {"ok on an ok/cancel box is no answer", MB_OKCANCEL, "OK\nn\n", IDCANCEL, "", 2},
      {"cancel on an ok/cancel box is no answer", MB_OKCANCEL, "cancel\nyes\n", IDOK, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Shown shown = Show("Question?", "Title", c.style, c.input);
    const std::string icon = (c.style & MB_ICONMASK) == MB_ICONQUESTION ? " (question)" : "";
    const std::string person = "Title" + icon + "\nQuestion?\n";
    EXPECT_EQ(shown.result, c.result);
    EXPECT_EQ(shown.unread, c.unread);
    // Asked on standard error (no terminal here), the record on standard
    // output: the box, then the answer taken.
    std::string asked;
    for (int n = 0; n < c.asked; ++n) {
      asked += n ? "Please answer y (yes) or n (no).\n[y/n] " : person + "[y/n] ";
    }
    const bool yes = c.result == IDYES || c.result == IDOK;
    EXPECT_EQ(shown.err, asked + c.after);
    char style[16];
    std::snprintf(style, sizeof style, "%x", c.style);
    const std::string box =
        std::string("[MessageBox] caption=Title style=0x") + style + "\nQuestion?\n[/MessageBox]\n";
    EXPECT_EQ(shown.out, box + (c.asked ? (yes ? "(y/n)? y\n" : "(y/n)? n\n") : ""));
  }
}

TEST_F(TerminalBoxTest, PrintsCaptionStyleAndTextInUtf8) {
  // "更新" and "完了しました" in code page 932.
  Shown shown = Show("\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD", "\x8D\x58\x90\x56",
                     MB_OK | MB_ICONINFORMATION, "");
  EXPECT_EQ(shown.result, IDOK);
  EXPECT_EQ(shown.out, "[MessageBox] caption=更新 style=0x40\n完了しました\n[/MessageBox]\n");
  EXPECT_EQ(shown.err, "");

  shown = Show("line 1\nline 2", nullptr, MB_YESNO | MB_ICONWARNING, "n\n");
  EXPECT_EQ(shown.result, IDNO);
  EXPECT_EQ(shown.out,
            "[MessageBox] caption=Error style=0x34\nline 1\nline 2\n[/MessageBox]\n(y/n)? n\n");
  EXPECT_EQ(shown.err, "Error (warning)\nline 1\nline 2\n[y/n] ");

  // What does not decode shows as U+FFFD, here as everywhere the program
  // writes code page 932 text to a terminal.
  shown = Show("bad \xFD byte", "t", MB_OK, "");
  EXPECT_EQ(shown.out, "[MessageBox] caption=t style=0x0\nbad \uFFFD byte\n[/MessageBox]\n");
}

// Where standard output is the terminal, a person reads it: each box as a
// box reads, the icon as a word, and no record.
TEST_F(TerminalBoxTest, APersonReadsBoxesNotRecords) {
  struct Case {
    const char* label;
    UINT style;
    bool yesOption;
    int result;
    const char* screen;
  };
  const Case cases[] = {
      {"outcome", MB_OK | MB_ICONINFORMATION, false, IDOK, "更新 (information)\n完了\n"},
      {"error", MB_OK | MB_ICONERROR, false, IDOK, "更新 (error)\n完了\n"},
      {"warning", MB_OK | MB_ICONWARNING, false, IDOK, "更新 (warning)\n完了\n"},
      {"no icon", MB_OK, false, IDOK, "更新\n完了\n"},
      {"question", MB_YESNO | MB_ICONINFORMATION, false, IDYES,
       "更新 (information)\n完了\n[y/n] y\n"},
      {"question with -y", MB_YESNO | MB_ICONINFORMATION, true, IDYES,
       "更新 (information)\n完了\n[y/n] y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // "完了" and "更新" in code page 932; the answer typed is echoed by
    // the terminal, which the test's input file is not: it is shown here
    // only with -y.
    const Shown shown = Show("\x8A\xAE\x97\xB9", "\x8D\x58\x90\x56", c.style, "y\n", Tty::OutputToo,
                             Input::File, c.yesOption);
    EXPECT_EQ(shown.result, c.result);
    std::string screen = c.screen;
    if (!c.yesOption && (c.style & MB_TYPEMASK) == MB_YESNO) screen.resize(screen.size() - 2);
    EXPECT_EQ(shown.tty, screen);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "");
  }
}

// With a controlling terminal the question goes there, not into standard
// output or error; with -y nothing is asked anywhere. Where nothing can be
// read the answer is No.
TEST_F(TerminalBoxTest, AsksOnTheControllingTerminal) {
  const std::string box = "[MessageBox] caption=T style=0x4\nGo?\n[/MessageBox]\n";
  struct Case {
    const char* label;
    Tty tty;
    Input input;
    bool yesOption;
    int result;
    const char* tty_said;
    const char* err;
    const char* record;
  };
  const Case cases[] = {
      {"terminal", Tty::Pseudo, Input::File, false, IDYES, "T\nGo?\n[y/n] ", "", "(y/n)? y\n"},
      {"no terminal", Tty::None, Input::File, false, IDYES, "", "T\nGo?\n[y/n] ", "(y/n)? y\n"},
      {"-y", Tty::Pseudo, Input::File, true, IDYES, "", "", "(y/n)? y\n"},
      {"input a directory", Tty::Pseudo, Input::Directory, false, IDNO, "T\nGo?\n[y/n] \n", "",
       "(y/n)? n\n"},
      {"input closed", Tty::Pseudo, Input::Closed, false, IDNO, "T\nGo?\n[y/n] \n", "",
       "(y/n)? n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Shown shown = Show("Go?", "T", MB_YESNO, "y\n", c.tty, c.input, c.yesOption);
    EXPECT_EQ(shown.result, c.result);
    EXPECT_EQ(shown.tty, c.tty_said);
    EXPECT_EQ(shown.err, c.err);
    EXPECT_EQ(shown.out, box + c.record);
  }
}

}  // namespace
}  // namespace linux_program_test
