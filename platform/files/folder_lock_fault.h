// For tests: a hook called when a wait for a folder lock that another holds (another process, or
// another thread of this one) begins, so that a test can act on a wait it knows to be under way
// (stop it, time it) instead of guessing when it starts. Called on the waiting thread, holding
// nothing of the lock's. Set it before any thread locks a folder; programs never set it.
#ifndef KAVRO_PLATFORM_FILES_FOLDER_LOCK_FAULT_H_
#define KAVRO_PLATFORM_FILES_FOLDER_LOCK_FAULT_H_

namespace platform {

// Null: nothing is called.
void SetFolderLockWaitHook(void (*hook)());

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FOLDER_LOCK_FAULT_H_
