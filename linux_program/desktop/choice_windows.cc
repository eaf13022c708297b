/*
 * Builds the desktop's choice and failure windows from message_window's helpers. Each is a modal
 * message dialog run to its response and destroyed, with pending events drained so it leaves the
 * screen before the next step. The custom responses kChoose and kLookAgain tell the program's own
 * buttons apart from GTK's. ChooseAmong passes the activated row back through object data on the
 * window. WineWindow keeps its one dialog open between LookAgain and Looking, until Close or its
 * destructor removes it.
 */
#include "linux_program/desktop/choice_windows.h"

#include <gtk/gtk.h>

#include "linux_program/desktop/message_window.h"
#include "updater/messages.h"
#include "updater/update_status.h"

namespace linux_program {
namespace {

// Positive, so these never collide with GTK's predefined responses, which are negative.
constexpr int kChoose = 1;
constexpr int kLookAgain = 2;

// A '\n' goes only between lines: {"a","b"} gives "a\nb", and an empty vector gives "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// The exe's box for `status`, with the terminal's line under it.
GtkWidget* ExeOutcomeWindow(UpdateStatus status, const std::string& secondary) {
  // The box text and kCaption are CP932 and are converted for GTK; `secondary` is passed on as
  // UTF-8.
  const OutcomeBox box = OutcomeBoxFor(status);
  return NewMessageWindow(Utf8FromCp932(kCaption), MessageTypeFor(box.style),
                          Utf8FromCp932(box.text), secondary);
}

GtkWidget* Label(const std::string& text, bool bold) {
  GtkWidget* label = gtk_label_new(nullptr);
  if (bold) {
    // The text is escaped into the markup, so a path holding '<' or '&' shows as it is and cannot
    // break the markup.
    gchar* markup = g_markup_printf_escaped("<b>%s</b>", text.c_str());
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
  } else {
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
  }
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  // Wrapping by word or character at 70 characters keeps a long path with no spaces from widening
  // the window.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
  return label;
}

// Stores the index plus 1, so that 0, which g_object_get_data gives when nothing was stored, means
// no row was activated.
void OnRowActivated(GtkListBox*, GtkListBoxRow* row, gpointer window) {
  g_object_set_data(G_OBJECT(window), "chosen",
                    GINT_TO_POINTER(gtk_list_box_row_get_index(row) + 1));
  gtk_dialog_response(GTK_DIALOG(window), kChoose);
}

}  // namespace

void ShowBrokenExe(const std::string& refusal) {
  GtkWidget* window = ExeOutcomeWindow(UpdateStatus::PackageBroken, refusal);
  AddButton(window, "_OK", GTK_RESPONSE_OK, true);
  RunWindow(window);
}

std::string ChoosePrefixByHand(const std::string& where, const std::vector<std::string>& skipped,
                               const std::string& home) {
  std::vector<std::string> lines = {where};
  lines.insert(lines.end(), skipped.begin(), skipped.end());
  // The line saying where the search looked comes first, then each skipped place on its own line.
  GtkWidget* window = ExeOutcomeWindow(UpdateStatus::NotInstalled, Joined(lines));
  AddButton(window, "_Close", GTK_RESPONSE_CLOSE);
  AddButton(window, "_Choose a Wine Prefix…", kChoose, true);
  // Close, Escape and closing the window all give a response other than kChoose, so no folder
  // chooser appears and "" is returned.
  if (RunWindow(window) != kChoose) return "";
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      "Choose the Wine Prefix That Holds the Game", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      "_Cancel", GTK_RESPONSE_CANCEL, "_Choose", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // Hidden folders are shown because a Wine prefix is often a dot-directory such as ~/.wine.
  gtk_file_chooser_set_show_hidden(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!home.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), home.c_str());
  gtk_window_present(GTK_WINDOW(chooser));
  std::string chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // GTK gives null for a location with no local path; `chosen` then stays "", as it does on
    // Cancel.
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (path != nullptr) chosen = path;
    g_free(path);
  }
  // Destroyed and drained before returning, so the chooser is off the screen before the run goes
  // on.
  gtk_widget_destroy(chooser);
  while (gtk_events_pending()) gtk_main_iteration();
  return chosen;
}

int ChooseAmong(const std::vector<FoundPrefix>& found, const std::vector<std::string>& skipped) {
  GtkWidget* window =
      NewMessageWindow(kDesktopTitle, GTK_MESSAGE_QUESTION,
                       "The game is in " + std::to_string(found.size()) + " Wine prefixes",
                       "Choose the one to update (Tab to the list, the arrow keys, Enter).");
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
  GtkWidget* list = gtk_list_box_new();
  // A row is chosen by activating it; none is selected beforehand.
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  // Only a double click or Enter activates a row; a single click just moves to it.
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
  for (const FoundPrefix& prefix : found) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    g_object_set(row, "margin", 6, nullptr);
    gtk_box_pack_start(GTK_BOX(row), Label(prefix.launcher, true), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), Label(prefix.path, false), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), Label("the game's directory " + prefix.directory, false),
                       FALSE, FALSE, 0);
    gtk_list_box_insert(GTK_LIST_BOX(list), row, -1);
  }
  // The window is the user data, so OnRowActivated can store the index on it and end its dialog
  // run.
  g_signal_connect(list, "row-activated", G_CALLBACK(OnRowActivated), window);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  // The list takes its natural height between 200 and 400 pixels: a few rows use only their own
  // space, and more rows scroll.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), 200);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 400);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
  if (!skipped.empty()) {
    gtk_box_pack_start(GTK_BOX(area), Label("Could not be read:\n" + Joined(skipped), false), FALSE,
                       FALSE, 0);
  }
  // Widgets added to the message area after the dialog was built stay hidden until shown here.
  gtk_widget_show_all(area);
  // No default: Enter on a row chooses it, and on the button cancels. The
  // focus starts on the button, so that no row is taken by a stray Enter.
  gtk_widget_grab_focus(AddButton(window, "_Cancel", GTK_RESPONSE_CANCEL));
  gtk_window_present(GTK_WINDOW(window));
  const int response = gtk_dialog_run(GTK_DIALOG(window));
  // Read before the window is destroyed, since the data lives on it. With no row activated this is
  // 0 - 1 = -1.
  const int chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "chosen")) - 1;
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
  // Only a row's activation answers kChoose; Cancel, Escape or closing the window return -1
  // whatever was stored.
  return response == kChoose ? chosen : -1;
}

bool WineWindow::LookAgain(const WineGuard& guard) {
  // The guard's state picks the text. Running names what to close, and NotYours offers no retry.
  // Any other state may still end, so it is offered Look Again with a warning.
  const bool running = guard.state() == WineState::Running;
  const bool mayEnd = guard.state() != WineState::NotYours;
  const std::string primary = running  ? "Close the game and every Wine program in its prefix"
                              : mayEnd ? "Cannot tell whether Wine runs in the game's prefix"
                                       : "This Wine prefix is another user's";
  // The previous round's window goes first, so window_ only ever holds one dialog.
  Close();
  GtkWidget* window =
      NewMessageWindow(kDesktopTitle, mayEnd ? GTK_MESSAGE_WARNING : GTK_MESSAGE_ERROR, primary,
                       guard.Refusal() + "\n\nNothing was read or written.");
  // Kept after gtk_dialog_run returns, so Looking can change it in place and Close or the
  // destructor can remove it.
  window_ = window;
  if (mayEnd) {
    AddButton(window, "_Cancel", GTK_RESPONSE_CANCEL);
    AddButton(window, "_Look Again", kLookAgain, true);
  } else {
    AddButton(window, "_Close", GTK_RESPONSE_CLOSE, true);
  }
  gtk_window_present(GTK_WINDOW(window));
  // The window is not destroyed here; Cancel, Close or Escape return false, and the window stays
  // up until Close.
  return gtk_dialog_run(GTK_DIALOG(window)) == kLookAgain;
}

void WineWindow::Looking() {
  if (window_ == nullptr) return;
  GtkWidget* window = static_cast<GtkWidget*>(window_);
  // Pending events are drained after this, so the new text and greyed buttons are drawn before
  // control returns to the guard's check.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(window),
                                           "Looking whether Wine has ended…");
  // Both buttons are disabled while the guard looks again; the next LookAgain builds a fresh
  // window with them enabled.
  gtk_dialog_set_response_sensitive(GTK_DIALOG(window), kLookAgain, FALSE);
  gtk_dialog_set_response_sensitive(GTK_DIALOG(window), GTK_RESPONSE_CANCEL, FALSE);
  while (gtk_events_pending()) gtk_main_iteration();
}

void WineWindow::Close() {
  // Does nothing when no window is up, so the destructor and each caller may call it again after
  // an earlier Close.
  if (window_ == nullptr) return;
  gtk_widget_destroy(static_cast<GtkWidget*>(window_));
  window_ = nullptr;
  while (gtk_events_pending()) gtk_main_iteration();
}

void ShowFailure(const std::string& primary, const std::string& secondary) {
  // An error window with only a Close button; RunWindow waits until it is dismissed.
  GtkWidget* window = NewMessageWindow(kDesktopTitle, GTK_MESSAGE_ERROR, primary, secondary);
  AddButton(window, "_Close", GTK_RESPONSE_CLOSE, true);
  RunWindow(window);
}

}  // namespace linux_program
