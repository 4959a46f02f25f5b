// The folder lock as a named mutex, one per folder, named for the folder's identity (its volume's
// serial number and its index there), which every path to the folder shares: LockFileEx takes no
// folder. A mutex is re-entrant for the thread that owns it, and other threads of the process wait
// for it as other processes do, which is the rule of folder_lock.h as it stands.
//
// The name is a global one, so that a service and a program on the desktop (other sessions)
// exclude each other; where the account may not make global names, a session's own.
#include <windows.h>

#include <cstdio>

#include "platform/files/file_path.h"
#include "platform/files/file_status_win32.h"
#include "platform/files/folder_lock.h"
#include "platform/files/folder_lock_win32.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

base::Error CannotLock(const std::string& file, DWORD error) {
  return WindowsError("cannot lock the folder of " + file, error);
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
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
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

}  // namespace

FolderLock::FolderLock(const std::string& file) {
  std::wstring name;
  DWORD error = ERROR_SUCCESS;
  if (!FolderLockName(FolderOfPath(WriteTarget(file)), &name, &error)) {
    failure_ = CannotLock(file, error);
    return;
  }
  HANDLE mutex = OpenMutex(name);
  if (mutex == nullptr) {
    failure_ = CannotLock(file, GetLastError());
    return;
  }
  // An abandoned mutex is the lock of a writer that died holding it: taken over, as flock's is.
  // Whatever temporary it left is removed by the next replacement under the lock.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    failure_ = CannotLock(file, waited == WAIT_FAILED ? GetLastError() : ERROR_GEN_FAILURE);
    CloseHandle(mutex);
    return;
  }
  held_ = mutex;
}

FolderLock::~FolderLock() {
  if (held_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(held_));
  CloseHandle(static_cast<HANDLE>(held_));
}

}  // namespace platform
