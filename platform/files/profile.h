// The profile-string functions: read and write "key=value" entries of sections in INI files. On
// Windows the system's functions of these names serve; these give the same answers and leave the
// same bytes, because the same program code runs on both, the FTP server reads the files we
// write, and the entries other programs keep in those files must survive our writes.
//
// The *A functions take and return bytes in the ANSI code page (codepage.h) and parse the file in
// it. Every write replaces the file atomically and durably: a reader sees the old file or the new
// one, never a mix. A write holds the lock of the file's folder (folder_lock.h) from its re-read
// to its rename, so that writers in several processes lose none of each other's entries. Reads
// of an unchanged file are answered from a cache.
//
// Safe from any thread: readers share the cache, and the writes of this process are made one at a
// time.
#ifndef KAVRO_PLATFORM_FILES_PROFILE_H_
#define KAVRO_PLATFORM_FILES_PROFILE_H_

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/files/file_below.h"

namespace platform {

// Copies the value of `key` in `section` of `file` into `buffer`, or `default_value` when the
// file, section or key is absent; at most size - 1 characters and a terminator. Returns the count
// copied. A null `key` lists the section's keys instead (each name followed by a null, the list by
// one more; a key that stands twice is listed twice, lines starting with ';' are left out), and a
// null `section` lists the sections; a missing section lists as the default.
unsigned long GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, unsigned long size,
                                       const char* file);

// Sets `key` in `section` of `file`, adding section and key when absent and creating the file.
// A null `value` deletes the key; a null `key` deletes the section. Returns nonzero on success,
// zero on failure with errno set and LastProfileWriteError() saying why. Refused, because the
// file would read back with entries nobody wrote: CR, LF or NUL in a name or value, a key whose
// line would read as a section header ("[B]"), and a file in UTF-16 (it starts with FF FE or
// FE FF). The replacement keeps the file's owner, group, mode and access list, or fails before
// anything is replaced (atomic_file.h).
int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                               const char* file);

// Nullopt when `file` can be read, or is absent (a missing file reads as empty). Otherwise what
// keeps it from being read: the errno as its number (EACCES, EISDIR, ...), "cannot read <file>:
// <reason>" as its description. The reads above then give their defaults, which a caller whose
// settings live in the file must not take for the file's content.
std::optional<base::Error> ProfileReadError(const char* file);

// One write of a batch; nullopt key / value delete as above.
struct ProfileWrite {
  std::string section;
  std::optional<std::string> key;
  std::optional<std::string> value;
};

// Applies the writes in order as one replacement of the file: the result holds the bytes the
// writes one by one would give. Returns nonzero on success, zero (errno set) with the file
// untouched on failure.
int WritePrivateProfileBatchA(const std::vector<ProfileWrite>& writes, const char* file);

// Why the latest write of this thread that returned zero failed: the errno as its number and one
// line naming the file, or the folder when it is the folder that keeps the write from happening
// ("cannot write in /srv/ftp: Permission denied", "cannot keep owner ftpsrv of
// /srv/ftp/ServUDaemon.ini: run as that user or as root"). Holds no name or value written.
base::Error LastProfileWriteError();

// The same reads and batch write for a file below a trusted folder (file_below.h), such as a
// server's configuration file in a folder the server's users can write in. A symbolic link on the
// way or at the file, or anything but a regular file there, is neither read nor written: a read
// gives its default, as for a file that cannot be read, and a write fails (zero) with
// LastProfileWriteError() saying what stands there, the file named by its label. A read answers
// from the cache only once the file's status has been confirmed, never by a watch alone.
unsigned long GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, unsigned long size,
                                       const FileBelow& file);
int WritePrivateProfileBatchA(const std::vector<ProfileWrite>& writes, const FileBelow& file);

// UTF-8 front ends: convert names and values to the ANSI code page and the result back. They
// throw base::Error for a character the code page cannot hold.
std::string GetProfileText(const std::string& section, const std::string& key,
                           const std::string& default_value, const std::string& file,
                           unsigned long size = 255);
int WriteProfileText(const std::string& section, const std::optional<std::string>& key,
                     const std::optional<std::string>& value, const std::string& file);
int WriteProfileBatchText(const std::vector<ProfileWrite>& writes, const std::string& file);

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_PROFILE_H_
