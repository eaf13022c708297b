// boxdriver: starts a program, reports every message box it shows and
// answers it the way a user at the keyboard would.
//
//   boxdriver.exe [--pictures=DIR] [--timeout=SECONDS] ANSWERS PROGRAM [ARGUMENTS...]
//
// ANSWERS is a comma list with one word per box, in order: yes, no, ok or
// cancel press that button; wait leaves the box to whoever sits at the
// screen. An empty list means the program is expected to show no box.
// With --pictures, each box as the screen shows it, frame and caption
// included, is saved as DIR\box-N.bmp before it is answered.
//
// Standard output gets one JSON object a line, in UTF-8:
//   {"box":1,"caption":"...","text":"...","buttons":[{"id":6,"text":"..."}],
//    "icon":"information","owner":false,"answer":"yes"}
//   {"exit":0}
// "text" is the message's static control (id 0xFFFF); "icon" is one of
// information, warning, error, question, none or unknown.
//
// Exit status: 0 when the program ran to its end (whatever its own exit
// code), 2 bad arguments, 3 the program could not be started, 4 a box
// came that the answers do not cover, 5 the time ran out, 6 a picture could
// not be saved. On 4, 5 and 6 the program is terminated.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTextId = 0xFFFF;
constexpr DWORD kPollMs = 50;
constexpr DWORD kIconWaitMs = 5000;  // how long a box may take to paint its icon
constexpr DWORD kCloseWaitMs = 10000;

enum Exit {
  kRan = 0,
  kUsage = 2,
  kNotStarted = 3,
  kUnexpectedBox = 4,
  kTimedOut = 5,
  kNoPicture = 6
};

struct Failure {
  int status;
  std::string message;
};

// ---- text ----------------------------------------------------------------

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Emit(const std::string& line) {
  const std::string bytes = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(length + 1, L'\0');
  text.resize(GetWindowTextW(window, &text[0], length + 1));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// ---- the boxes -----------------------------------------------------------

struct Button {
  int id;
  std::wstring text;
};

struct BoxParts {
  HWND text = nullptr;
  HWND icon = nullptr;  // the SS_ICON static
  std::vector<std::pair<HWND, Button>> buttons;
};

BOOL CALLBACK CollectPart(HWND child, LPARAM parts_param) {
  BoxParts& parts = *reinterpret_cast<BoxParts*>(parts_param);
  if (!IsWindowVisible(child)) return TRUE;
  const std::wstring name = ClassOf(child);
  const int id = GetDlgCtrlID(child);
  if (_wcsicmp(name.c_str(), L"Button") == 0) {
    parts.buttons.push_back({child, {id, WindowText(child)}});
  } else if (_wcsicmp(name.c_str(), L"Static") == 0) {
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      parts.icon = child;
    } else if (id == kTextId) {
      parts.text = child;
    }
  }
  return TRUE;
}

BoxParts PartsOf(HWND box) {
  BoxParts parts;
  EnumChildWindows(box, CollectPart, reinterpret_cast<LPARAM>(&parts));
  return parts;
}

struct BoxSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM search_param) {
  BoxSearch& search = *reinterpret_cast<BoxSearch*>(search_param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search.process && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleBoxOf(DWORD process) {
  BoxSearch search{process, nullptr};
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// ---- icons ---------------------------------------------------------------

struct IconKind {
  const char* name;
  LPCWSTR id;
};

const IconKind kIconKinds[] = {
    {"information", IDI_ASTERISK},
    {"warning", IDI_EXCLAMATION},
    {"error", IDI_HAND},
    {"question", IDI_QUESTION},
};

using Pixels = std::vector<DWORD>;

// Draws into a 32-bit top-down bitmap of width x height and returns its pixels.
template <typename Paint>
Pixels Painted(int width, int height, Paint paint) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Pixels pixels;
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (paint(memory, screen)) {
      GdiFlush();
      const DWORD* first = static_cast<const DWORD*>(bits);
      pixels.assign(first, first + width * height);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Mean difference per colour channel, 0 to 255.
double Distance(const Pixels& a, const Pixels& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                      static_cast<int>((b[i] >> shift) & 0xFF));
    }
  }
  return a.empty() ? 255 : sum / (a.size() * 3.0);
}

// Tells which standard icon the box shows. Where the system icons are
// shared between processes (Windows) the icon's handle is the one
// LoadIconW gives here. Under Wine every process loads its own copies and a
// foreign icon handle cannot be read, so the icon as it appears on the
// screen is compared with each standard icon drawn here on the box's
// background.
const char* IconOf(HWND icon_static) {
  if (icon_static == nullptr) return "none";
  const HICON shown = reinterpret_cast<HICON>(SendMessageW(icon_static, STM_GETICON, 0, 0));
  if (shown == nullptr) return "none";
  for (const IconKind& kind : kIconKinds) {
    if (LoadIconW(nullptr, kind.id) == shown) return kind.name;
  }
  RECT client;
  GetClientRect(icon_static, &client);
  POINT origin = {0, 0};
  ClientToScreen(icon_static, &origin);
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return "unknown";

  const DWORD deadline = GetTickCount() + kIconWaitMs;
  do {
    COLORREF background = CLR_INVALID;
    const Pixels seen = Painted(width, height, [&](HDC memory, HDC screen) {
      background = GetPixel(screen, origin.x - 1, origin.y);  // the box, left of the icon
      return BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
    });
    const char* best = nullptr;
    double best_distance = 255;
    double second_distance = 255;
    for (const IconKind& kind : kIconKinds) {
      const Pixels drawn = Painted(width, height, [&](HDC memory, HDC) {
        HBRUSH brush = CreateSolidBrush(background);
        RECT all = {0, 0, width, height};
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        return DrawIconEx(memory, 0, 0, LoadIconW(nullptr, kind.id), width, height, 0, nullptr,
                          DI_NORMAL) != 0;
      });
      const double distance = Distance(seen, drawn);
      if (distance < best_distance) {
        second_distance = best_distance;
        best_distance = distance;
        best = kind.name;
      } else if (distance < second_distance) {
        second_distance = distance;
      }
    }
    // Drawn the same way, the match is exact but for rounding; the standard
    // icons differ from each other by several levels on average.
    if (background != CLR_INVALID && best_distance < 1.0 && second_distance > 2.0) return best;
    Sleep(kPollMs);
  } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
  return "unknown";
}

// ---- pictures ------------------------------------------------------------

// Saves what the screen shows of window as a 24-bit bottom-up BMP file.
bool SavePicture(HWND window, const std::wstring& path) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  const Pixels pixels = Painted(width, height, [&](HDC memory, HDC screen) {
    return BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
  });
  if (pixels.empty()) return false;

  const DWORD row_bytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD image_bytes = row_bytes * height;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + image_bytes;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = image_bytes;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  for (int y = height - 1; y >= 0; --y) {
    std::string row(row_bytes, '\0');
    for (int x = 0; x < width; ++x) {
      const DWORD pixel = pixels[static_cast<size_t>(y) * width + x];  // 0x00RRGGBB
      row[x * 3] = static_cast<char>(pixel & 0xFF);
      row[x * 3 + 1] = static_cast<char>((pixel >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((pixel >> 16) & 0xFF);
    }
    bytes += row;
  }
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(out);
  return ok && written == bytes.size();
}

// ---- the run -------------------------------------------------------------

struct Answer {
  std::wstring word;
  int button;  // 0 for wait
};

bool ParseAnswers(const std::wstring& list, std::vector<Answer>& answers) {
  static const Answer kWords[] = {
      {L"yes", IDYES}, {L"no", IDNO}, {L"ok", IDOK}, {L"cancel", IDCANCEL}, {L"wait", 0}};
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(L',', start);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring word = list.substr(start, end - start);
    bool known = false;
    for (const Answer& candidate : kWords) {
      if (candidate.word == word) {
        answers.push_back(candidate);
        known = true;
      }
    }
    if (!known) return false;
    start = end + 1;
  }
  return true;
}

bool WaitClosed(HWND box, DWORD limit_ms) {
  const DWORD deadline = GetTickCount() + limit_ms;
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (limit_ms != INFINITE && static_cast<LONG>(deadline - GetTickCount()) <= 0) return false;
    Sleep(kPollMs);
  }
  return true;
}

// Presses the button with the answer's id: a click on the button, then, if
// the box stays, the command the click would have sent.
bool Press(HWND box, const BoxParts& parts, int id) {
  for (const auto& entry : parts.buttons) {
    if (entry.second.id != id) continue;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(entry.first, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kCloseWaitMs, &ignored);
    if (WaitClosed(box, kCloseWaitMs)) return true;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(entry.first));
    return WaitClosed(box, kCloseWaitMs);
  }
  return false;
}

std::string Describe(int number, HWND box, const BoxParts& parts, const char* icon,
                     const Answer* answer) {
  std::string line =
      "{\"box\":" + std::to_string(number) + ",\"caption\":" + Json(WindowText(box)) +
      ",\"text\":" + (parts.text ? Json(WindowText(parts.text)) : "null") + ",\"buttons\":[";
  for (size_t i = 0; i < parts.buttons.size(); ++i) {
    line += std::string(i ? "," : "") + "{\"id\":" + std::to_string(parts.buttons[i].second.id) +
            ",\"text\":" + Json(parts.buttons[i].second.text) + "}";
  }
  line += std::string("],\"icon\":\"") + icon +
          "\",\"owner\":" + (GetWindow(box, GW_OWNER) ? "true" : "false") +
          ",\"answer\":" + (answer ? Json(answer->word) : "null") + "}";
  return line;
}

Failure Drive(const std::vector<Answer>& answers, const std::wstring& command_line,
              DWORD timeout_ms, const std::wstring& pictures) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring mutable_line = command_line;
  if (!CreateProcessW(nullptr, &mutable_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return {kNotStarted, "cannot start the program, error " + std::to_string(GetLastError())};
  }
  CloseHandle(process.hThread);
  const DWORD deadline = GetTickCount() + timeout_ms;
  auto out_of_time = [&] {
    return timeout_ms != INFINITE && static_cast<LONG>(deadline - GetTickCount()) <= 0;
  };
  Failure result = {kRan, ""};
  size_t shown = 0;
  while (WaitForSingleObject(process.hProcess, kPollMs) == WAIT_TIMEOUT) {
    if (out_of_time()) {
      result = {kTimedOut, "time ran out with the program still running"};
      break;
    }
    HWND box = VisibleBoxOf(process.dwProcessId);
    if (box == nullptr) continue;
    const BoxParts parts = PartsOf(box);
    const Answer* answer = shown < answers.size() ? &answers[shown] : nullptr;
    ++shown;
    Emit(Describe(static_cast<int>(shown), box, parts, IconOf(parts.icon), answer));
    // Once its icon is recognised the box is fully painted.
    if (!pictures.empty() &&
        !SavePicture(box, pictures + L"\\box-" + std::to_wstring(shown) + L".bmp")) {
      result = {kNoPicture, "cannot save a picture of box " + std::to_string(shown)};
      break;
    }
    if (answer == nullptr) {
      result = {kUnexpectedBox, "box " + std::to_string(shown) + " has no answer"};
      break;
    }
    if (answer->button == 0) {
      const LONG left = static_cast<LONG>(deadline - GetTickCount());
      if (!WaitClosed(box, timeout_ms == INFINITE ? INFINITE : left > 0 ? left : 0)) {
        result = {kTimedOut, "time ran out waiting for box " + std::to_string(shown)};
        break;
      }
    } else if (!Press(box, parts, answer->button)) {
      result = {kUnexpectedBox,
                "box " + std::to_string(shown) + " cannot be answered " + Utf8(answer->word)};
      break;
    }
  }
  if (result.status == kRan) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    Emit("{\"exit\":" + std::to_string(code) + "}");
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kCloseWaitMs);
  }
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  DWORD timeout_ms = 120000;
  std::wstring pictures;
  const std::wstring timeout_flag = L"--timeout=";
  const std::wstring pictures_flag = L"--pictures=";
  for (; first < argc; ++first) {
    const std::wstring flag = argv[first];
    if (flag.compare(0, timeout_flag.size(), timeout_flag) == 0) {
      const long seconds = std::wcstol(flag.c_str() + timeout_flag.size(), nullptr, 10);
      timeout_ms = seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : INFINITE;
    } else if (flag.compare(0, pictures_flag.size(), pictures_flag) == 0) {
      pictures = flag.substr(pictures_flag.size());
    } else {
      break;
    }
  }
  std::vector<Answer> answers;
  if (argc - first < 2 || !ParseAnswers(argv[first], answers)) {
    std::fprintf(stderr,
                 "usage: boxdriver [--pictures=DIR] [--timeout=SECONDS] "
                 "yes|no|ok|cancel|wait[,...] PROGRAM [ARGUMENTS...]\n");
    return kUsage;
  }
  std::wstring command_line;
  for (int i = first + 1; i < argc; ++i) {
    command_line += (command_line.empty() ? L"" : L" ") + Quoted(argv[i]);
  }
  const Failure result = Drive(answers, command_line, timeout_ms, pictures);
  if (result.status != kRan) std::fprintf(stderr, "boxdriver: %s\n", result.message.c_str());
  return result.status;
}
