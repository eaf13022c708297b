// Every platform call that the toolkit and the driver make, one line each:
//
//   SEAM_CALL(result type, name, argument bytes, role, failure result,
//             (parameters), (arguments))
//
// The argument bytes are the 32-bit stdcall decoration (name@bytes) of the
// import. The role says what the call does to the platform's objects and so
// how a fault acts (seam.h); the failure result is what the call gives back
// when the seam fails it, as the platform does when it refuses. The build
// reads this list to redirect each call in the test programs only
// (tests/seam/CMakeLists.txt): keep one call per line.
//
// SEAM_EXTRA(id, "name"): faults with no call of their own.
// clang-format off
SEAM_CALL(HGLOBAL, GlobalAlloc, 8, OpensGlobal, nullptr, (UINT flags, SIZE_T bytes), (flags, bytes))
SEAM_CALL(HGLOBAL, GlobalReAlloc, 12, MovesGlobal, nullptr, (HGLOBAL mem, SIZE_T bytes, UINT flags), (mem, bytes, flags))
SEAM_CALL(LPVOID, GlobalLock, 4, Plain, nullptr, (HGLOBAL mem), (mem))
SEAM_CALL(BOOL, GlobalUnlock, 4, NeverFails, FALSE, (HGLOBAL mem), (mem))
SEAM_CALL(HGLOBAL, GlobalFree, 4, ClosesGlobal, mem, (HGLOBAL mem), (mem))
SEAM_CALL(HRSRC, FindResourceA, 12, Names, nullptr, (HMODULE module, LPCSTR name, LPCSTR type), (module, name, type))
SEAM_CALL(DWORD, SizeofResource, 8, Plain, 0, (HMODULE module, HRSRC res), (module, res))
SEAM_CALL(HGLOBAL, LoadResource, 8, Names, nullptr, (HMODULE module, HRSRC res), (module, res))
SEAM_CALL(LPVOID, LockResource, 4, Plain, nullptr, (HGLOBAL res), (res))
SEAM_CALL(HANDLE, FindFirstFileA, 8, OpensSearch, INVALID_HANDLE_VALUE, (LPCSTR path, LPWIN32_FIND_DATAA data), (path, data))
SEAM_CALL(BOOL, FindClose, 4, ClosesSearch, FALSE, (HANDLE find), (find))
SEAM_CALL(HANDLE, CreateFileA, 28, OpensFile, INVALID_HANDLE_VALUE, (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templateFile), (path, access, share, security, disposition, flags, templateFile))
SEAM_CALL(BOOL, CloseHandle, 4, ClosesFile, FALSE, (HANDLE handle), (handle))
SEAM_CALL(DWORD, GetFileSize, 8, Plain, INVALID_FILE_SIZE, (HANDLE file, LPDWORD high), (file, high))
SEAM_CALL(DWORD, SetFilePointer, 16, Plain, INVALID_SET_FILE_POINTER, (HANDLE file, LONG distance, PLONG high, DWORD method), (file, distance, high, method))
SEAM_CALL(BOOL, ReadFile, 20, Transfers, FALSE, (HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped), (file, buffer, count, done, overlapped))
SEAM_CALL(BOOL, WriteFile, 20, Transfers, FALSE, (HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped), (file, buffer, count, done, overlapped))
SEAM_CALL(BOOL, GetFileTime, 16, Plain, FALSE, (HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME lastWrite), (file, creation, access, lastWrite))
SEAM_CALL(BOOL, SetFileTime, 16, Plain, FALSE, (HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* lastWrite), (file, creation, access, lastWrite))
SEAM_CALL(BOOL, SystemTimeToFileTime, 8, Plain, FALSE, (const SYSTEMTIME* system, LPFILETIME file), (system, file))
SEAM_CALL(BOOL, FileTimeToSystemTime, 8, Plain, FALSE, (const FILETIME* file, LPSYSTEMTIME system), (file, system))
SEAM_CALL(BOOL, LocalFileTimeToFileTime, 8, Plain, FALSE, (const FILETIME* local, LPFILETIME utc), (local, utc))
SEAM_CALL(BOOL, FileTimeToLocalFileTime, 8, Plain, FALSE, (const FILETIME* utc, LPFILETIME local), (utc, local))
SEAM_CALL(BOOL, CopyFileA, 12, Plain, FALSE, (LPCSTR from, LPCSTR to, BOOL failIfExists), (from, to, failIfExists))
SEAM_CALL(BOOL, CreateDirectoryA, 8, Plain, FALSE, (LPCSTR path, LPSECURITY_ATTRIBUTES security), (path, security))
SEAM_CALL(BOOL, SetFileAttributesA, 8, Plain, FALSE, (LPCSTR path, DWORD attributes), (path, attributes))
SEAM_CALL(BOOL, DeleteFileA, 4, Plain, FALSE, (LPCSTR path), (path))
SEAM_CALL(BOOL, RemoveDirectoryA, 4, Plain, FALSE, (LPCSTR path), (path))
SEAM_CALL(void, Sleep, 4, NeverFails, , (DWORD milliseconds), (milliseconds))
SEAM_CALL(int, lstrlenA, 4, NeverFails, 0, (LPCSTR text), (text))
SEAM_CALL(LPSTR, lstrcpyA, 8, NeverFails, nullptr, (LPSTR to, LPCSTR from), (to, from))
SEAM_CALL(LPSTR, lstrcatA, 8, NeverFails, nullptr, (LPSTR to, LPCSTR from), (to, from))
SEAM_CALL(BOOL, IsDBCSLeadByte, 4, NeverFails, FALSE, (BYTE byte), (byte))
SEAM_CALL(LSTATUS, RegOpenKeyExA, 20, OpensKey, ERROR_ACCESS_DENIED, (HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result), (key, subKey, options, access, result))
SEAM_CALL(LSTATUS, RegQueryValueExA, 24, Plain, ERROR_ACCESS_DENIED, (HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size), (key, name, reserved, type, data, size))
SEAM_CALL(LSTATUS, RegCloseKey, 4, ClosesKey, ERROR_INVALID_HANDLE, (HKEY key), (key))
SEAM_CALL(int, MessageBoxA, 16, Plain, 0, (HWND owner, LPCSTR text, LPCSTR caption, UINT style), (owner, text, caption, style))
// clang-format on
// The non-throwing operator new gives back null (the objects the toolkit
// and the driver create).
SEAM_EXTRA(New, "new")
// The transfer succeeds but moves only half of the bytes asked for (at
// least one fewer).
SEAM_EXTRA(WriteFileShort, "WriteFile.short")
SEAM_EXTRA(ReadFileShort, "ReadFile.short")
