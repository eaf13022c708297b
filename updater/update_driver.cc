#include "updater/update_driver.h"

#include <new>

#include "toolkit/disk_file.h"
#include "toolkit/mem_block.h"
#include "toolkit/res_loader.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/target_path.h"

namespace {

constexpr int kBufferBytes = UpdateReport::kTextBytes;

struct Buffers {
  CHAR value[kBufferBytes];  // the registry value last read
  CHAR path[kBufferBytes];   // the current row's target path
};

// Notes where the run stopped: the step, with the text it names (null:
// none) and, for a platform call, the reason the platform gave with it.
void NoteFailure(UpdateReport* report, UpdateStep step, LPCSTR text = nullptr) {
  report->step = step;
  if (text != nullptr) lstrcpyA(report->text, text);
  if (step == UpdateStep::Open || step == UpdateStep::Write) {
    report->host = platform::LastHostError();
  }
}

// Reads one directory value of the game's key into buffers.value, as a
// string that ends within the buffer. A missing value leaves the buffer as
// it was (a missing "DLL" value keeps the game directory). False, with the
// report saying why, when the key cannot be opened, the query fails
// otherwise, or the buffer then names no directory at all.
bool ReadDirectory(LPCSTR valueName, Buffers& buffers, UpdateReport* report) {
  HKEY key = nullptr;
  report->registry = RegOpenKeyExA(HKEY_CURRENT_USER, kGameKeyPath, 0, KEY_ALL_ACCESS, &key);
  if (report->registry != ERROR_SUCCESS) {
    NoteFailure(report, UpdateStep::OpenKey);
    return false;
  }
  DWORD size = kBufferBytes;
  const LSTATUS queried = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                           reinterpret_cast<LPBYTE>(buffers.value), &size);
  RegCloseKey(key);
  report->registry = queried;
  if (queried == ERROR_FILE_NOT_FOUND) {
    if (buffers.value[0] != '\0') return true;
    NoteFailure(report, UpdateStep::ReadValue);
    return false;
  }
  if (queried != ERROR_SUCCESS) {
    buffers.value[0] = '\0';
    NoteFailure(report, UpdateStep::ReadValue);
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
  if (end > 0) return true;
  report->empty = true;
  NoteFailure(report, UpdateStep::ReadValue);
  return false;
}

bool SameText(LPCSTR a, LPCSTR b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Writes one payload over its target and stamps it.
UpdateStatus UpdateRow(const PayloadEntry& row, ResLoader& loader, DiskFile& file, Buffers& buffers,
                       UpdateReport* report) {
  MemBlock* block = loader.Load(MAKEINTRESOURCEA(row.resourceId), row.resourceType);
  if (block == nullptr) {
    NoteFailure(report, UpdateStep::LoadPayload);
    return UpdateStatus::PackageBroken;
  }
  UpdateStatus status = UpdateStatus::WriteFailed;
  // Each step's reason is its own: a failure earlier in the run (a stamp
  // that could not be set) must not stand for it.
  platform::ClearHostError();
  if (!BuildTargetPath(buffers.value, row.fileName, buffers.path, kBufferBytes)) {
    NoteFailure(report, UpdateStep::Join, buffers.value);
  } else if (!file.Open(buffers.path, true)) {
    NoteFailure(report, UpdateStep::Open, buffers.path);
  } else if (!file.Write(block)) {
    NoteFailure(report, UpdateStep::Write, buffers.path);
  } else {
    status = UpdateStatus::Done;
  }
  if (status != UpdateStatus::Done) {
    block->Release();
    return status;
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

UpdateStatus UpdateAll(ResLoader& loader, DiskFile& file, Buffers& buffers, UpdateReport* report) {
  const char* directoryRead = nullptr;
  for (const PayloadEntry& row : kPayloadTable) {
    report->row = static_cast<int>(&row - kPayloadTable);
    // Each value is read just before the first row that needs it. Once a
    // file is written the game is plainly installed: a directory that
    // cannot be read then means the rest cannot be written.
    if (directoryRead == nullptr || !SameText(directoryRead, row.directoryValue)) {
      if (!ReadDirectory(row.directoryValue, buffers, report)) {
        return directoryRead == nullptr ? UpdateStatus::NotInstalled : UpdateStatus::WriteFailed;
      }
      directoryRead = row.directoryValue;
    }
    const UpdateStatus status = UpdateRow(row, loader, file, buffers, report);
    if (status != UpdateStatus::Done) return status;
  }
  report->row = -1;
  return UpdateStatus::Done;
}

}  // namespace

RunOutcome RunUpdate(UpdateReport* report) {
  // Nothing of an earlier run stands for this one. Of the text only the
  // first byte is cleared: the exe imports no memset to clear a kilobyte.
  static_cast<UpdateFindings&>(*report) = UpdateFindings();
  report->text[0] = '\0';
  DiskFile* file = new (std::nothrow) DiskFile;
  ResLoader* loader = new (std::nothrow) ResLoader;
  RunOutcome outcome = RunOutcome::NotStarted;
  // Without its two objects the updater cannot work: it ends before asking.
  if (file != nullptr && loader != nullptr) {
    outcome = RunOutcome::AnsweredNo;
    if (MessageBoxA(nullptr, kConfirmText, kCaption, MB_YESNO | MB_ICONINFORMATION) == IDYES) {
      Buffers buffers;
      buffers.value[0] = '\0';  // a default value that is missing names nothing
      report->status = UpdateAll(*loader, *file, buffers, report);
      const OutcomeBox box = OutcomeBoxFor(report->status);
      MessageBoxA(nullptr, box.text, kCaption, box.style);
      outcome = RunOutcome::Reported;
    }
  }
  if (loader != nullptr) loader->Release();
  if (file != nullptr) file->Release();
  return outcome;
}
