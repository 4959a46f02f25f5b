// For tests: the steps of a replacement (atomic_file.h), with a hook called after each, so that a
// test can end the process at that moment and see what a crash there leaves in the folder; and a
// switch to the named temporaries of file systems that cannot make a file without a name.
// Set these before any thread replaces a file; programs never set them.
#ifndef KAVRO_PLATFORM_FILES_ATOMIC_FILE_FAULT_H_
#define KAVRO_PLATFORM_FILES_ATOMIC_FILE_FAULT_H_

namespace platform {

enum class ReplaceStep {
  kTemporaryMade,   // the new file exists (without a name, where the file system can)
  kContentFlushed,  // it has the old file's owner, group, mode and access list, and the content
  kTemporaryNamed,  // it has a name of ours in the folder
  kReplaced,        // it has the file's name
};

// Called after each step of every replacement in this process; null: nothing is called.
void SetReplaceStepHook(void (*hook)(ReplaceStep step));

// True: every replacement uses a named temporary from the start.
void SetNamedTemporariesOnly(bool named);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_ATOMIC_FILE_FAULT_H_
