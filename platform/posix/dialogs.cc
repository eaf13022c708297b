// MessageBoxA: what a style asks and what the call returns. How the box
// looks and how it is answered is the presenter's that the setup carries
// (platform/setup.h).
#include "platform/posix/internal.h"

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  platform::BoxPresenter* const presenter = platform::internal::Presenter();
  // Windows' MessageBoxA fails with 0 where no box can be shown.
  if (presenter == nullptr) return 0;
  const UINT buttons = style & MB_TYPEMASK;
  const bool asks = buttons == MB_YESNO || buttons == MB_OKCANCEL;
  // Windows titles a box without a caption "Error".
  const bool yes = presenter->Show(caption ? caption : "Error", text ? text : "", style, asks);
  if (buttons == MB_YESNO) return yes ? IDYES : IDNO;
  if (buttons == MB_OKCANCEL) return yes ? IDOK : IDCANCEL;
  return IDOK;
}
