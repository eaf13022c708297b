// Message boxes on the terminal: what they print and how they read answers.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class DialogsTest : public LayerTest {
 protected:
  // Shows a box with `input` on standard input; returns its result and
  // leaves what it printed in printed_ and what it did not read in unread_.
  int Show(const char* text, const char* caption, UINT style, const std::string& input) {
    WriteHostFile(dir_.HostPath("stdin"), input);
    const int saved = dup(STDIN_FILENO);
    const int fd = open(dir_.HostPath("stdin").c_str(), O_RDONLY);
    dup2(fd, STDIN_FILENO);
    close(fd);
    ::testing::internal::CaptureStdout();
    const int result = MessageBoxA(nullptr, text, caption, style);
    printed_ = ::testing::internal::GetCapturedStdout();
    unread_.clear();
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) unread_.push_back(c);
    dup2(saved, STDIN_FILENO);
    close(saved);
    return result;
  }

  ScratchDir dir_{'T'};
  std::string printed_;
  std::string unread_;
};

TEST_F(DialogsTest, QuestionsReadOneAnswerLine) {
  struct Case {
    const char* label;
    UINT style;
    std::string input;
    int result;
    const char* unread;
  };
  const Case cases[] = {
      {"y", MB_YESNO, "y\nnext\n", IDYES, "next\n"},
      {"Y", MB_YESNO | MB_ICONQUESTION, "Y\n", IDYES, ""},
      {"yes with CR", MB_YESNO, "yes\r\n", IDYES, ""},
      {"YES with blanks", MB_YESNO, " \tYES \n", IDYES, ""},
      {"はい", MB_YESNO, "はい\n", IDYES, ""},
      {"n", MB_YESNO, "n\n", IDNO, ""},
      {"No", MB_YESNO, "No\ny\n", IDNO, "y\n"},
      {"いいえ", MB_YESNO, "いいえ\n", IDNO, ""},
      {"asked again", MB_YESNO, "yeah\n\ny\nnext\n", IDYES, "next\n"},
      {"three unclear answers are No", MB_YESNO, "maybe\nyeah\n y y\ny\n", IDNO, "y\n"},
      {"end of input", MB_YESNO, "", IDNO, ""},
      {"end of input after an unclear one", MB_YESNO, "yep\n", IDNO, ""},
      {"last line without newline", MB_YESNO, "y", IDYES, ""},
      {"a long line is read whole", MB_YESNO, std::string(1 << 20, 'y') + "\nn\nx\n", IDNO, "x\n"},
      {"ok box reads nothing", MB_OK, "y\n", IDOK, "y\n"},
      {"error box reads nothing", MB_OK | MB_ICONERROR, "", IDOK, ""},
      {"ok/cancel confirmed", MB_OKCANCEL, "y\n", IDOK, ""},
      {"ok/cancel cancelled", MB_OKCANCEL, "no\n", IDCANCEL, ""},
      // Only the answers listed: ok and cancel are asked again.
      {"ok and cancel are no answer", MB_YESNO, "ok\ncancel\ny\n", IDYES, ""},
      {"ok on an ok/cancel box is no answer", MB_OKCANCEL, "OK\nn\n", IDCANCEL, ""},
      {"cancel on an ok/cancel box is no answer", MB_OKCANCEL, "cancel\nyes\n", IDOK, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Show("Question?", "Title", c.style, c.input), c.result);
    EXPECT_EQ(unread_, c.unread);
    const bool asks = (c.style & 0xF) != MB_OK;
    EXPECT_EQ(printed_.find("(") != std::string::npos, asks) << printed_;
  }
}

TEST_F(DialogsTest, PrintsCaptionStyleAndTextInUtf8) {
  // "更新" and "完了しました" in code page 932.
  EXPECT_EQ(Show("\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD", "\x8D\x58\x90\x56",
                 MB_OK | MB_ICONINFORMATION, ""),
            IDOK);
  EXPECT_EQ(printed_, "[MessageBox] caption=更新 style=0x40\n完了しました\n[/MessageBox]\n");

  EXPECT_EQ(Show("line 1\nline 2", nullptr, MB_YESNO | MB_ICONWARNING, "n\n"), IDNO);
  EXPECT_EQ(printed_,
            "[MessageBox] caption=Error style=0x34\nline 1\nline 2\n[/MessageBox]\n(y/n)? ");

  EXPECT_EQ(Show("bad \xFD byte", "t", MB_OK, ""), IDOK);
  EXPECT_EQ(printed_, "[MessageBox] caption=t style=0x0\nbad ? byte\n[/MessageBox]\n");
}

}  // namespace
}  // namespace platform_test
