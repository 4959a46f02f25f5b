// A file reached from a folder that the caller trusts, through names that others may change: a
// server's file, in a folder the server's own users can write in. The folder's path is resolved
// as any path is, symbolic links in it followed (whoever set the site up put them there); every
// name below it must be what it says: a folder for each name but the last, and for the last the
// file itself or nothing. None of them may be a symbolic link. Whoever may change the folders
// below thus cannot send a read or a write anywhere else, nor make a reader wait.
//
// What the readers and writers that take a FileBelow (file_status.h, atomic_file.h,
// folder_lock.h, profile.h) make of what they find at a name below the folder:
//
//   nothing                    an absent file: a name missing on the way is one too. A read gives
//                              what it gives for a missing file; a write makes the file when
//                              every folder on the way exists.
//   a symbolic link            a failure numbered ELOOP, "<path> is a symbolic link": neither
//                              followed nor replaced. On Windows a reparse point (a symbolic link,
//                              a junction) counts as one, and so does a name whose opened handle
//                              lies elsewhere than the folder before it plus the name (the host's
//                              links under Wine, which no reparse point shows).
//   no folder, on the way      ENOTDIR, "<path> is not a folder" (EISDIR is never used for it).
//   a folder, as the last name EISDIR, "it is a folder".
//   a FIFO, socket or device,  EINVAL, "it is a FIFO, not a regular file" (a socket, a device):
//   as the last name           told without opening the thing in any way that waits, so that a
//                              FIFO nobody writes to holds up no read. Windows keeps no FIFO in a
//                              folder; a name that opens as a pipe (the host's FIFO under Wine) is
//                              told as a FIFO, any other handle that is not a disk file's as a
//                              device.
//
// While a reader or writer works on the file, the folders on the way stay as they were found: on
// Linux each name is opened relative to the folder before it; on Windows every folder on the way
// is held open without sharing its deletion, so that none can be renamed or removed meanwhile.
//
// A failure's description names the file by its label, which need not show its name (a user
// file is named after an account, which no log line may show).
//
// Plain value type and functions: safe from any thread.
#ifndef KAVRO_PLATFORM_FILES_FILE_BELOW_H_
#define KAVRO_PLATFORM_FILES_FILE_BELOW_H_

#include <string>

namespace platform {

struct FileBelow {
  std::string folder;  // trusted, links and all: "/srv/real1"
  std::string below;   // names separated by '/', none of them "." or "..": "users/member"
  // How failures name the file: "the user file in /srv/real1/users". Empty: its path.
  std::string label;

  // folder + the system's separator + below, its '/' written as that separator too (file_path.h):
  // the path as the rest of the program writes it.
  std::string Path() const;
  std::string Label() const { return label.empty() ? Path() : label; }
  // The folder that holds the file: the path without the last name of `below`.
  std::string HoldingFolder() const;
  // The last name of `below`.
  std::string Name() const;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_FILE_BELOW_H_
