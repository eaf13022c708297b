/*
 * Implements DesktopPresenter on message_window's helpers. Show writes every box's record to
 * standard output first. A box that asks nothing is then kept for ShowKept; a question is run at
 * once as a modal dialog with the header lines above it. The signal hold, when there is one, is
 * told of each box, whether it asked and what was answered. ShowKept takes the kept list whole, so
 * each kept box is shown once.
 */
#include "linux_program/desktop/desktop_presenter.h"

#include <unistd.h>

#include <cstdio>

#include "linux_program/desktop/message_window.h"
#include "linux_program/terminal/terminal_presenter.h"

namespace linux_program {
namespace {

void Record(const std::string& text) {
  // On a terminal nothing is written. Redirected to a file or pipe, standard output gets the
  // record, flushed each time so it is complete even if the run ends abruptly.
  if (isatty(STDOUT_FILENO)) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// The lines above the question, set apart from the exe's text by a rule.
void AddHeader(GtkWidget* window, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  for (const std::string& line : lines) {
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 80);
    // Selectable so that paths can be copied; without focus, Tab and Enter still reach the buttons
    // and not the text.
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_widget_set_can_focus(label, FALSE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 6);
  gtk_box_pack_start(GTK_BOX(area), box, FALSE, FALSE, 0);
  // Moved to the first place in the message area, above the question's text.
  gtk_box_reorder_child(GTK_BOX(area), box, 0);
  gtk_widget_show_all(box);
}

}  // namespace

bool DesktopPresenter::Show(const std::string& caption, const std::string& text, UINT style,
                            bool asks) {
  Record(BoxRecord(caption, text, style));
  if (!asks) {
    // Not shown now: the outcome waits until the prefix is let go, and is shown by ShowKept.
    kept_.push_back({caption, text, style});
    if (hold_ != nullptr) hold_->Shown(false, false);
    return false;
  }
  GtkWidget* window =
      NewMessageWindow(Utf8FromCp932(caption), MessageTypeFor(style), Utf8FromCp932(text), "");
  AddHeader(window, header_);
  // The desktop's order: the answer that goes ahead on the right, and the
  // default, as the exe's first button is.
  const bool yesNo = (style & MB_TYPEMASK) == MB_YESNO;
  // The Yes answer is added last, so it stands on the right as the default Enter takes. Any other
  // response, Escape and closing the window included, counts as No.
  AddButton(window, yesNo ? "いいえ(_N)" : "キャンセル", GTK_RESPONSE_NO);
  AddButton(window, yesNo ? "はい(_Y)" : "_OK", GTK_RESPONSE_YES, true);
  const bool yes = RunWindow(window) == GTK_RESPONSE_YES;
  Record(AnswerRecord(yes));
  if (hold_ != nullptr) hold_->Shown(true, yes);
  return yes;
}

bool DesktopPresenter::ShowKept(const std::string& secondary) {
  std::vector<Box> boxes;
  boxes.swap(kept_);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    GtkWidget* window =
        NewMessageWindow(Utf8FromCp932(box.caption), MessageTypeFor(box.style),
                         Utf8FromCp932(box.text), i + 1 == boxes.size() ? secondary : "");
    AddButton(window, "_OK", GTK_RESPONSE_OK, true);
    RunWindow(window);
  }
  // Based on the list that was taken, so true means at least one window was shown.
  return !boxes.empty();
}

}  // namespace linux_program
