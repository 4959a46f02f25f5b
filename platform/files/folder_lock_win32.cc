// The folder lock as a named mutex, one per folder, named for the folder's identity (its volume's
// serial number and its index there), which every path to the folder shares: LockFileEx takes no
// folder. A mutex is re-entrant for the thread that owns it, and other threads of the process wait
// for it as other processes do, which is the rule of folder_lock.h as it stands.
//
// The name is a global one, so that a service and a program on the desktop (other sessions)
// exclude each other; where the account may not make global names, a session's own.
//
// A bounded wait waits on the mutex and on the process's stop event together, so that a stop
// (StopWaitingForFolderLocks) ends every wait at once.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/files/file_below_win32.h"
#include "platform/files/file_path.h"
#include "platform/files/file_status_win32.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folder_lock_fault.h"
#include "platform/files/folder_lock_wait.h"
#include "platform/files/folder_lock_win32.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

std::atomic<void (*)()> wait_hook{nullptr};

base::Error CannotLock(const std::string& what, DWORD error) { return WindowsError(what, error); }

// Set once the program stops waiting; never closed.
HANDLE StopEvent() {
  static const HANDLE event = CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
  return event;
}

// The lock's name for the folder open at `folder`.
bool NameOfOpenFolder(HANDLE folder, std::wstring* name, DWORD* error) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder, &info)) {
    *error = GetLastError();
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"kavro-folder-%08lX-%08lX%08lX",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  *name = text;
  return true;
}

}  // namespace

bool FolderLockName(const std::string& folder, std::wstring* name, DWORD* error) {
  std::wstring path;
  try {
    path = SystemPath(folder, "cannot lock");
  } catch (const base::Error&) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  const UniqueHandle handle(
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    *error = GetLastError();
    return false;
  }
  return NameOfOpenFolder(handle.get(), name, error);
}

namespace {

// Waiting is all the lock asks of the mutex: SYNCHRONIZE is the one right asked for, which the
// default access of a mutex another account made gives to administrators and the system.
HANDLE OpenMutex(const std::wstring& name) {
  HANDLE mutex = CreateMutexExW(nullptr, (L"Global\\" + name).c_str(), 0, SYNCHRONIZE);
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    mutex = CreateMutexExW(nullptr, (L"Local\\" + name).c_str(), 0, SYNCHRONIZE);
  }
  return mutex;
}

// Takes the lock named `name`; `what` begins its failures.
void Take(const std::wstring& name, const std::string& what, std::chrono::milliseconds patience,
          std::optional<base::Error>* failure, void** held) {
  HANDLE mutex = OpenMutex(name);
  if (mutex == nullptr) {
    *failure = CannotLock(what, GetLastError());
    return;
  }
  // An abandoned mutex is the lock of a writer that died holding it: taken over, as flock's is.
  // Whatever temporary it left is removed by the next replacement under the lock.
  DWORD waited = WaitForSingleObject(mutex, 0);
  bool taken = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  int number = 0;  // why it was not: ETIMEDOUT, ECANCELED, or 0 for a failed wait
  if (waited == WAIT_TIMEOUT) {
    if (void (*hook)() = wait_hook.load()) hook();
    // The stop first: of two signalled at once, the wait reports the first and takes nothing.
    const HANDLE events[] = {StopEvent(), mutex};
    const DWORD timeout = patience == kWaitWithoutEnd || patience.count() >= INFINITE
                              ? INFINITE
                              : static_cast<DWORD>(patience.count());
    waited = WaitForMultipleObjects(2, events, FALSE, timeout);
    taken = waited == WAIT_OBJECT_0 + 1 || waited == WAIT_ABANDONED_0 + 1;
    if (waited == WAIT_OBJECT_0) number = ECANCELED;
    if (waited == WAIT_TIMEOUT) number = ETIMEDOUT;
  }
  if (taken) {
    *held = mutex;
    return;
  }
  const DWORD error = GetLastError();
  CloseHandle(mutex);
  *failure = number != 0 ? LockWaitFailure(what, number, patience)
                         : CannotLock(what, waited == WAIT_FAILED ? error : ERROR_GEN_FAILURE);
}

}  // namespace

FolderLock::FolderLock(const std::string& file, std::chrono::milliseconds patience) {
  const std::string what = "cannot lock the folder of " + file;
  std::wstring name;
  DWORD error = ERROR_SUCCESS;
  if (!FolderLockName(FolderOfPath(WriteTarget(file)), &name, &error)) {
    failure_ = CannotLock(what, error);
    return;
  }
  Take(name, what, patience, &failure_, &held_);
}

FolderLock::FolderLock(const FileBelow& file, std::chrono::milliseconds patience) {
  const std::string what = "cannot lock the folder of " + file.Label();
  HeldFolders held;
  WalkProblem problem;
  if (!held.Open(file, &problem)) {
    failure_ = WalkFailure(what, /*holding=*/"", problem);  // the path, whatever it is
    return;
  }
  std::wstring name;
  DWORD error = ERROR_SUCCESS;
  if (!NameOfOpenFolder(held.folder(), &name, &error)) {
    failure_ = CannotLock(what, error);
    return;
  }
  Take(name, what, patience, &failure_, &held_);
}

FolderLock::~FolderLock() {
  if (held_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(held_));
  CloseHandle(static_cast<HANDLE>(held_));
}

void SetFolderLockWaitHook(void (*hook)()) { wait_hook.store(hook); }

void StopWaitingForFolderLocks() { SetEvent(StopEvent()); }

}  // namespace platform
