// Every Win32 call that the toolkit and the updater make, one line each:
//
//   WIN32_CALL(result type, name, argument bytes, role, failure result,
//              (parameters), (arguments))
//
// The argument bytes are the 32-bit stdcall decoration (name@bytes) of the
// import. The role says what the call does to the platform's objects (opens
// or closes a file, a search, a key or global memory, moves data, names a
// resource; the names are the seam's Role, tests/seam/dispatch.h); the
// failure result is what the call gives back when it refuses. Both are facts
// of the call, kept on its line so that a new call is one line, not two.
//
// Our POSIX layer declares exactly these (platform/win32.h), so a call that
// is missing here does not build on Linux; on Windows <windows.h> declares
// them. The test programs' call seam (tests/seam) expands the same lines to
// put itself between each call and the platform, and its build reads this
// file for the link's redirections: keep one call per line. The package
// check (tests/package/check_exe.py) reads it too: besides the start-up's
// own calls, the exe imports exactly these, each from the system DLL whose
// import library has name@bytes.
//
// Adding a call: one line here, its body in platform/posix/. Only a call
// from a DLL the program does not link yet needs more: that DLL in
// platform/CMakeLists.txt and in the check's PLATFORM_LIBRARIES.
// clang-format off
WIN32_CALL(HGLOBAL, GlobalAlloc, 8, OpensGlobal, nullptr, (UINT flags, SIZE_T bytes), (flags, bytes))
WIN32_CALL(HGLOBAL, GlobalReAlloc, 12, MovesGlobal, nullptr, (HGLOBAL mem, SIZE_T bytes, UINT flags), (mem, bytes, flags))
WIN32_CALL(LPVOID, GlobalLock, 4, Plain, nullptr, (HGLOBAL mem), (mem))
WIN32_CALL(BOOL, GlobalUnlock, 4, NeverFails, FALSE, (HGLOBAL mem), (mem))
WIN32_CALL(HGLOBAL, GlobalFree, 4, ClosesGlobal, mem, (HGLOBAL mem), (mem))
WIN32_CALL(HRSRC, FindResourceA, 12, Names, nullptr, (HMODULE module, LPCSTR name, LPCSTR type), (module, name, type))
WIN32_CALL(DWORD, SizeofResource, 8, Plain, 0, (HMODULE module, HRSRC res), (module, res))
WIN32_CALL(HGLOBAL, LoadResource, 8, Names, nullptr, (HMODULE module, HRSRC res), (module, res))
WIN32_CALL(LPVOID, LockResource, 4, Plain, nullptr, (HGLOBAL res), (res))
WIN32_CALL(HANDLE, FindFirstFileA, 8, OpensSearch, INVALID_HANDLE_VALUE, (LPCSTR path, LPWIN32_FIND_DATAA data), (path, data))
WIN32_CALL(BOOL, FindClose, 4, ClosesSearch, FALSE, (HANDLE find), (find))
WIN32_CALL(HANDLE, CreateFileA, 28, OpensFile, INVALID_HANDLE_VALUE, (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templateFile), (path, access, share, security, disposition, flags, templateFile))
WIN32_CALL(BOOL, CloseHandle, 4, ClosesFile, FALSE, (HANDLE handle), (handle))
WIN32_CALL(DWORD, GetFileSize, 8, Plain, INVALID_FILE_SIZE, (HANDLE file, LPDWORD high), (file, high))
WIN32_CALL(DWORD, SetFilePointer, 16, Plain, INVALID_SET_FILE_POINTER, (HANDLE file, LONG distance, PLONG high, DWORD method), (file, distance, high, method))
WIN32_CALL(BOOL, ReadFile, 20, Transfers, FALSE, (HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped), (file, buffer, count, done, overlapped))
WIN32_CALL(BOOL, WriteFile, 20, Transfers, FALSE, (HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped), (file, buffer, count, done, overlapped))
WIN32_CALL(BOOL, GetFileTime, 16, Plain, FALSE, (HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME lastWrite), (file, creation, access, lastWrite))
WIN32_CALL(BOOL, SetFileTime, 16, Plain, FALSE, (HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* lastWrite), (file, creation, access, lastWrite))
WIN32_CALL(BOOL, SystemTimeToFileTime, 8, Plain, FALSE, (const SYSTEMTIME* system, LPFILETIME file), (system, file))
WIN32_CALL(BOOL, FileTimeToSystemTime, 8, Plain, FALSE, (const FILETIME* file, LPSYSTEMTIME system), (file, system))
WIN32_CALL(BOOL, LocalFileTimeToFileTime, 8, Plain, FALSE, (const FILETIME* local, LPFILETIME utc), (local, utc))
WIN32_CALL(BOOL, FileTimeToLocalFileTime, 8, Plain, FALSE, (const FILETIME* utc, LPFILETIME local), (utc, local))
WIN32_CALL(BOOL, CopyFileA, 12, Plain, FALSE, (LPCSTR from, LPCSTR to, BOOL failIfExists), (from, to, failIfExists))
WIN32_CALL(BOOL, CreateDirectoryA, 8, Plain, FALSE, (LPCSTR path, LPSECURITY_ATTRIBUTES security), (path, security))
WIN32_CALL(BOOL, SetFileAttributesA, 8, Plain, FALSE, (LPCSTR path, DWORD attributes), (path, attributes))
WIN32_CALL(BOOL, DeleteFileA, 4, Plain, FALSE, (LPCSTR path), (path))
WIN32_CALL(BOOL, RemoveDirectoryA, 4, Plain, FALSE, (LPCSTR path), (path))
WIN32_CALL(void, Sleep, 4, NeverFails, , (DWORD milliseconds), (milliseconds))
WIN32_CALL(int, lstrlenA, 4, NeverFails, 0, (LPCSTR text), (text))
WIN32_CALL(LPSTR, lstrcpyA, 8, NeverFails, nullptr, (LPSTR to, LPCSTR from), (to, from))
WIN32_CALL(LPSTR, lstrcatA, 8, NeverFails, nullptr, (LPSTR to, LPCSTR from), (to, from))
WIN32_CALL(BOOL, IsDBCSLeadByte, 4, NeverFails, FALSE, (BYTE byte), (byte))
WIN32_CALL(LSTATUS, RegOpenKeyExA, 20, OpensKey, ERROR_ACCESS_DENIED, (HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result), (key, subKey, options, access, result))
WIN32_CALL(LSTATUS, RegQueryValueExA, 24, Plain, ERROR_ACCESS_DENIED, (HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size), (key, name, reserved, type, data, size))
WIN32_CALL(LSTATUS, RegCloseKey, 4, ClosesKey, ERROR_INVALID_HANDLE, (HKEY key), (key))
WIN32_CALL(int, MessageBoxA, 16, Plain, 0, (HWND owner, LPCSTR text, LPCSTR caption, UINT style), (owner, text, caption, style))
// clang-format on
