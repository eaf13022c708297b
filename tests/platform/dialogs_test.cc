// MessageBoxA's contract: what each style asks, what the call returns for
// each answer, the caption a box without one gets, and a box nobody can
// show. How a box looks is the presenter's (tests/linux_program).
#include <string>
#include <vector>

#include "platform/setup.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

struct Presented {
  std::string caption, text;
  UINT style;
  bool asks;
};

// Answers each box with `answer` and keeps what it was handed.
struct FakePresenter : platform::BoxPresenter {
  bool Show(const std::string& caption, const std::string& text, UINT style, bool asks) override {
    shown.push_back({caption, text, style, asks});
    return answer;
  }
  bool answer = true;
  std::vector<Presented> shown;
};

class DialogsTest : public LayerTest {
 protected:
  FakePresenter presenter_;
  testing_support::ScopedSetupChange presenting_{
      [this](platform::Setup* setup) { setup->presenter = &presenter_; }};
};

TEST_F(DialogsTest, EachStyleAsksAndReturnsAsWindows) {
  struct Case {
    UINT style;
    bool answer;
    bool asks;
    int result;
  };
  const Case cases[] = {
      {MB_YESNO, true, true, IDYES},
      {MB_YESNO | MB_ICONINFORMATION, false, true, IDNO},
      {MB_OKCANCEL, true, true, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, false, true, IDCANCEL},
      {MB_OK, false, false, IDOK},
      {MB_OK | MB_ICONERROR, true, false, IDOK},
      {MB_OK | MB_ICONWARNING, false, false, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    presenter_.answer = c.answer;
    presenter_.shown.clear();
    EXPECT_EQ(c.result, MessageBoxA(nullptr, "text\nline 2", "caption", c.style));
    ASSERT_EQ(1u, presenter_.shown.size());
    const Presented& shown = presenter_.shown[0];
    EXPECT_EQ("caption", shown.caption);
    EXPECT_EQ("text\nline 2", shown.text);
    EXPECT_EQ(c.style, shown.style);
    EXPECT_EQ(c.asks, shown.asks);
  }
}

TEST_F(DialogsTest, TextsGoAsTheyCameAndNoCaptionIsError) {
  // "更新" and a byte that decodes to nothing, in code page 932.
  const char caption[] = "\x8D\x58\x90\x56";
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "bad \xFD byte", caption, MB_OK));
  EXPECT_EQ(IDYES, MessageBoxA(nullptr, nullptr, nullptr, MB_YESNO));
  ASSERT_EQ(2u, presenter_.shown.size());
  EXPECT_EQ(caption, presenter_.shown[0].caption);
  EXPECT_EQ("bad \xFD byte", presenter_.shown[0].text);
  EXPECT_EQ("Error", presenter_.shown[1].caption);
  EXPECT_EQ("", presenter_.shown[1].text);
}

TEST(DialogsWithoutPresenter, NoBoxCanBeShown) {
  testing_support::ScopedSetupChange nobody(
      [](platform::Setup* setup) { setup->presenter = nullptr; });
  EXPECT_EQ(0, MessageBoxA(nullptr, "Go?", "T", MB_YESNO));
  EXPECT_EQ(0, MessageBoxA(nullptr, "Done", "T", MB_OK));
}

}  // namespace
}  // namespace platform_test
