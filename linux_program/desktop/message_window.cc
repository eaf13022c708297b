/*
 * Gives the desktop windows their common pieces: CP932-to-UTF-8 text, a Windows MessageBox icon
 * style mapped to a GTK message type, and a modal dialog with a matching themed icon beside its
 * text. It also adds buttons with an optional default, and runs a window to its response before
 * destroying it and draining events. Callers build a window with NewMessageWindow, add buttons
 * with AddButton, then hand it to RunWindow or run it themselves.
 */
#include "linux_program/desktop/message_window.h"

#include "linux_program/registry/text.h"

namespace linux_program {

std::string Utf8FromCp932(const std::string& cp932) {
  std::string utf8;
  Cp932ToUtf8Replacing(cp932, &utf8);
  return utf8;
}

GtkMessageType MessageTypeFor(UINT style) {
  // Only the icon bits are compared, so the button bits in `style` do not matter. A style with no
  // icon gives GTK_MESSAGE_OTHER and therefore no icon.
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
      return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
      return GTK_MESSAGE_WARNING;
    case MB_ICONQUESTION:
      return GTK_MESSAGE_QUESTION;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

namespace {

// The desktop's icons for the kinds of message (the icon theme's names).
const char* IconNameFor(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_INFO:
      return "dialog-information";
    case GTK_MESSAGE_WARNING:
      return "dialog-warning";
    case GTK_MESSAGE_QUESTION:
      return "dialog-question";
    case GTK_MESSAGE_ERROR:
      return "dialog-error";
    default:
      return nullptr;
  }
}

}  // namespace

GtkWidget* NewMessageWindow(const std::string& title, GtkMessageType type,
                            const std::string& primary, const std::string& secondary) {
  // The primary text goes through "%s", so a '%' in it is shown as it is and not taken as a
  // format.
  GtkWidget* window = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                             "%s", primary.c_str());
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // GTK 3's message windows show no icon of their own any more; the exe's
  // boxes have one, beside the text.
  if (const char* icon = IconNameFor(type)) {
    // The message area's parent is the box that holds the text. The image is packed into it and
    // moved to the first place, left of the text.
    GtkWidget* row =
        gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window)));
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
  }
  if (!secondary.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(window), "%s", secondary.c_str());
  }
  return window;
}

GtkWidget* AddButton(GtkWidget* window, const char* label, int response, bool isDefault) {
  GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(window), label, response);
  if (isDefault) {
    // The default response makes Enter choose this button, and the focus goes to it as well.
    gtk_dialog_set_default_response(GTK_DIALOG(window), response);
    gtk_widget_grab_focus(button);
  }
  return button;
}

int RunWindow(GtkWidget* window) {
  gtk_window_present(GTK_WINDOW(window));
  const int response = gtk_dialog_run(GTK_DIALOG(window));
  // Destroyed whatever the response, so the caller must not use `window` after this.
  gtk_widget_destroy(window);
  // Let the window go from the screen before whatever comes next.
  while (gtk_events_pending()) gtk_main_iteration();
  return response;
}

}  // namespace linux_program
