// For the Windows files of this folder and their tests: the name of a folder's lock, so that a
// test can look at the lock from another process as another writer would find it.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_WIN32_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_WIN32_H_

#include <windows.h>

#include <string>

namespace platform {

// "kavro-folder-<volume>-<index>" for the folder at `folder`, the same for every path to it,
// without the namespace ("Global\" or "Local\") it is made in. False with the error in `*error`
// when the folder cannot be opened or is no folder.
bool FolderLockName(const std::string& folder, std::wstring* name, DWORD* error);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_WIN32_H_
