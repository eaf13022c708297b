#include "updater/update_driver.h"

#include <new>

#include "toolkit/disk_file.h"
#include "toolkit/mem_block.h"
#include "toolkit/res_loader.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/target_path.h"

namespace {

constexpr int kBufferBytes = 1024;

struct Buffers {
  CHAR value[kBufferBytes];  // the registry value last read
  CHAR path[kBufferBytes];   // the current row's target path
};

// Reads one directory value of the game's key into buffers.value, as a
// string that ends within the buffer. A missing value leaves the buffer as
// it was (a missing "DLL" value keeps the game directory). False when the
// key cannot be opened, the query fails otherwise, or the buffer then names
// no directory at all.
bool ReadDirectory(LPCSTR valueName, Buffers& buffers) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kGameKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = kBufferBytes;
  const LSTATUS queried = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                           reinterpret_cast<LPBYTE>(buffers.value), &size);
  RegCloseKey(key);
  if (queried == ERROR_FILE_NOT_FOUND) return buffers.value[0] != '\0';
  if (queried != ERROR_SUCCESS) {
    buffers.value[0] = '\0';
    return false;
  }
  // Whatever the value's type, its bytes end as a string within the buffer.
  DWORD end = size < kBufferBytes ? size : kBufferBytes - 1;
  for (DWORD i = 0; i < end; ++i) {
    if (buffers.value[i] == '\0') {
      end = i;
      break;
    }
  }
  buffers.value[end] = '\0';
  return end > 0;
}

bool SameText(LPCSTR a, LPCSTR b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Writes one payload over its target and stamps it.
UpdateStatus UpdateRow(const PayloadEntry& row, ResLoader& loader, DiskFile& file,
                       Buffers& buffers) {
  MemBlock* block = loader.Load(MAKEINTRESOURCEA(row.resourceId), row.resourceType);
  if (block == nullptr) return UpdateStatus::PackageBroken;
  if (!BuildTargetPath(buffers.value, row.fileName, buffers.path, kBufferBytes) ||
      !file.Open(buffers.path, true) || !file.Write(block)) {
    block->Release();
    return UpdateStatus::WriteFailed;
  }
  // The stamp travels in the payload's own block, shrunk to 16 bytes. A
  // payload shorter than the stamp whose block cannot grow keeps its time.
  block->ReAlloc(kStampBytes);
  if (block->GetSize() >= kStampBytes) {
    *static_cast<SYSTEMTIME*>(block->GetData()) = row.lastWrite;
    file.SetTime(block);  // a file whose time cannot be set is still updated
  }
  block->Release();
  return UpdateStatus::Done;
}

UpdateStatus UpdateAll(ResLoader& loader, DiskFile& file, Buffers& buffers) {
  const char* directoryRead = nullptr;
  for (const PayloadEntry& row : kPayloadTable) {
    // Each value is read just before the first row that needs it. Once a
    // file is written the game is plainly installed: a directory that
    // cannot be read then means the rest cannot be written.
    if (directoryRead == nullptr || !SameText(directoryRead, row.directoryValue)) {
      if (!ReadDirectory(row.directoryValue, buffers)) {
        return directoryRead == nullptr ? UpdateStatus::NotInstalled : UpdateStatus::WriteFailed;
      }
      directoryRead = row.directoryValue;
    }
    const UpdateStatus status = UpdateRow(row, loader, file, buffers);
    if (status != UpdateStatus::Done) return status;
  }
  return UpdateStatus::Done;
}

}  // namespace

bool RunUpdate(UpdateStatus* outcome) {
  DiskFile* file = new (std::nothrow) DiskFile;
  ResLoader* loader = new (std::nothrow) ResLoader;
  bool ran = false;
  // Without its two objects the updater cannot work: it ends before asking.
  if (file != nullptr && loader != nullptr &&
      MessageBoxA(nullptr, kConfirmText, kCaption, MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    Buffers buffers;
    buffers.value[0] = '\0';  // a default value that is missing names nothing
    *outcome = UpdateAll(*loader, *file, buffers);
    const OutcomeBox box = OutcomeBoxFor(*outcome);
    MessageBoxA(nullptr, box.text, kCaption, box.style);
    ran = true;
  }
  if (loader != nullptr) loader->Release();
  if (file != nullptr) file->Release();
  return ran;
}
