// The desktop's windows are GTK 3 message dialogs: an icon, a title, a
// main text, an optional second text, and buttons that work from the
// keyboard (Tab, Enter, Escape, and Alt with the underlined letter).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/win32.h"

namespace linux_program {

// The windows' title where the exe gives none.
constexpr char kDesktopTitle[] = "PlovikUpdate";

// Code page 932 text, as the exe's boxes hold it, in UTF-8; what does not
// decode shows as U+FFFD, as on the terminal.
std::string Utf8FromCp932(const std::string& cp932);

// The GTK icon for a message box style's icon.
GtkMessageType MessageTypeFor(UINT style);

// A modal message window with no buttons yet; `secondary` "" for none.
GtkWidget* NewMessageWindow(const std::string& title, GtkMessageType type,
                            const std::string& primary, const std::string& secondary);

// Adds a button answering `response`; the one added with `isDefault` is
// the one Enter presses and has the focus.
GtkWidget* AddButton(GtkWidget* window, const char* label, int response, bool isDefault = false);

// Shows the window until it is answered, then destroys it; the response
// (GTK_RESPONSE_DELETE_EVENT when it was closed, or Escape was pressed).
int RunWindow(GtkWidget* window);

}  // namespace linux_program
