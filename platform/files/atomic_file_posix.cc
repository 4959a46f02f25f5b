// Durable replacement of a file on Linux: a file without a name (O_TMPFILE) made in the folder,
// given the old file's owner, group, mode and access list, written and flushed, then linked under
// a name of ours and renamed over the old file, and the folder flushed. The temporary has a name
// only between the link and the rename; a writer that dies there leaves it, and the next writer in
// the folder removes it.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/atomic_file_fault.h"
#include "platform/files/file_below_posix.h"
#include "platform/files/file_path.h"
#include "platform/files/file_status_posix.h"
#include "platform/files/folder_lock.h"
#include "platform/files/replace_steps.h"
#include "platform/unique_fd_posix.h"

namespace platform {
namespace {

// The POSIX access control list, as the kernel keeps it; the mode's group bits are its mask.
constexpr char kAccessList[] = "system.posix_acl_access";

// Called with the folder's lock held, so no writer of ours is using any temporary found.
void RemoveLeftTemporaries(int folder_fd) {
  const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> left;
  while (const dirent* entry = readdir(folder)) {
    if (IsOurTemporary(entry->d_name)) left.emplace_back(entry->d_name);
  }
  closedir(folder);
  // What cannot be removed now stays for a writer with more rights.
  for (const std::string& name : left) unlinkat(folder_fd, name.c_str(), 0);
}

std::string UserName(uid_t uid) {
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group entry;
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The access list of the file `name` in the folder open at `folder_fd`, empty when it has none;
// false with errno when it cannot be read. A link there is not followed; `path` names the file
// where /proc is missing.
bool ReadAccessList(int folder_fd, const std::string& name, const std::string& path,
                    std::string* list) {
  char in_folder[64];
  std::snprintf(in_folder, sizeof in_folder, "/proc/self/fd/%d/", folder_fd);
  std::string at = in_folder + name;
  struct stat proc;
  if (stat(in_folder, &proc) != 0) at = path;
  for (;;) {
    const ssize_t size = lgetxattr(at.c_str(), kAccessList, nullptr, 0);
    if (size < 0) {
      if (errno != ENODATA && errno != ENOTSUP) return false;
      list->clear();
      return true;
    }
    list->resize(static_cast<size_t>(size));
    const ssize_t got = lgetxattr(at.c_str(), kAccessList, list->data(), list->size());
    if (got >= 0) {
      list->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
}

// What the old file was, as the new one must be.
struct Keep {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::string access_list;
};

// Gives the new file at `fd` what `keep` says, or says why that is not permitted. The owner goes
// first (a change of owner clears the setuid and setgid bits), the mode last (it sets the access
// list's mask from its group bits, which the old file's mode holds).
std::optional<base::Error> KeepAttributes(int fd, const Keep& keep, const std::string& target) {
  struct stat now;
  if (fstat(fd, &now) != 0) return base::SystemError("cannot write " + target, errno);
  if (now.st_uid != keep.owner && fchown(fd, keep.owner, static_cast<gid_t>(-1)) != 0) {
    if (errno != EPERM) return base::SystemError("cannot keep the owner of " + target, errno);
    return base::Error(EPERM, "cannot keep owner " + UserName(keep.owner) + " of " + target +
                                  ": run as that user or as root");
  }
  if (now.st_gid != keep.group && fchown(fd, static_cast<uid_t>(-1), keep.group) != 0) {
    if (errno != EPERM) return base::SystemError("cannot keep the group of " + target, errno);
    return base::Error(EPERM, "cannot keep group " + GroupName(keep.group) + " of " + target +
                                  ": run as a member of that group or as root");
  }
  // An access list the new file took from the folder's default goes when the old file had none.
  const int list_result =
      keep.access_list.empty()
          ? fremovexattr(fd, kAccessList)
          : fsetxattr(fd, kAccessList, keep.access_list.data(), keep.access_list.size(), 0);
  if (list_result != 0 && !(keep.access_list.empty() && (errno == ENODATA || errno == ENOTSUP))) {
    return base::SystemError("cannot keep the access control list of " + target, errno);
  }
  if (fchmod(fd, keep.mode) != 0) {
    return base::SystemError("cannot keep mode " + Octal(keep.mode) + " of " + target, errno);
  }
  // The kernel quietly drops a setgid bit for a group the writer is not a member of.
  if (fstat(fd, &now) != 0) return base::SystemError("cannot write " + target, errno);
  if ((now.st_mode & 07777) != keep.mode) {
    return base::Error(EPERM, "cannot keep mode " + Octal(keep.mode) + " of " + target +
                                  ": run as a member of its group or as root");
  }
  return std::nullopt;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The new file until it has the old one's name: closed, and unlinked if it was named, on every
// way out.
class Temporary {
 public:
  explicit Temporary(int folder_fd) : folder_fd_(folder_fd) {}
  ~Temporary() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(folder_fd_, name_.c_str(), 0);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_; }
  bool named() const { return !name_.empty(); }

  // Makes the file, without a name when `unnamed` and the file system can; 0 or the errno.
  int Make(bool unnamed) {
    if (unnamed) {
      fd_ = openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
      if (fd_ >= 0) return 0;
      // Only a file system without unnamed files goes on to a named one.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    for (int attempt = 0;; ++attempt) {
      std::string name = TemporaryName(static_cast<long>(getpid()));
      fd_ = openat(folder_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST || attempt == 100) return errno;
    }
  }

  // Gives a file without a name one of ours; 0 or the errno.
  int Name() {
    if (named()) return 0;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    for (int attempt = 0;; ++attempt) {
      std::string name = TemporaryName(static_cast<long>(getpid()));
      int result = linkat(AT_FDCWD, self, folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, the file itself (a right of the superuser).
      if (result != 0 && errno == ENOENT) {
        result = linkat(fd_, "", folder_fd_, name.c_str(), AT_EMPTY_PATH);
      }
      if (result == 0) {
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST || attempt == 100) return errno;
    }
  }

  // Puts the named file in the place of `name`; 0 or the errno.
  int RenameOver(const std::string& name) {
    if (renameat(folder_fd_, name_.c_str(), folder_fd_, name.c_str()) != 0) return errno;
    name_.clear();
    return 0;
  }

 private:
  int folder_fd_;
  int fd_ = -1;
  std::string name_;
};

// The file a replacement writes, as the two forms of TryReplaceFile find it.
struct Target {
  std::string folder;  // the folder that holds it, as failures name it
  std::string name;    // its name in that folder
  std::string label;   // the file, as failures name it
  bool below = false;  // a FileBelow's: no link followed, only a regular file replaced
};

// Replaces `target` in the folder open at `folder_fd`, whose lock the caller holds.
std::optional<base::Error> ReplaceIn(int folder_fd, const Target& target, std::string_view bytes,
                                     FileVersion* written, bool unnamed) {
  const char* name = target.name.c_str();
  const int no_follow = target.below ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat old;
  const bool exists = fstatat(folder_fd, name, &old, no_follow) == 0;
  if (!exists && errno != ENOENT) {
    return base::SystemError("cannot write " + target.label, errno);
  }
  Keep keep{};
  if (exists) {
    if (target.below && !S_ISREG(old.st_mode)) {
      return NotRegular("cannot write " + target.label, old.st_mode);
    }
    if (S_ISDIR(old.st_mode)) return base::SystemError("cannot write " + target.label, EISDIR);
    // The rename would get past a file's own write permission; a file we may not write stays.
    if (faccessat(folder_fd, name, W_OK, AT_EACCESS | no_follow) != 0) {
      return base::SystemError("cannot write " + target.label, errno);
    }
    keep = {old.st_uid, old.st_gid, static_cast<mode_t>(old.st_mode & 07777), {}};
    if (!ReadAccessList(folder_fd, target.name, target.folder + "/" + target.name,
                        &keep.access_list)) {
      return base::SystemError("cannot read the access control list of " + target.label, errno);
    }
  }

  RemoveLeftTemporaries(folder_fd);

  Temporary temporary(folder_fd);
  if (const int error = temporary.Make(unnamed && !NamedTemporariesOnly()); error != 0) {
    return base::SystemError("cannot write in " + target.folder, error);
  }
  ReachedStep(ReplaceStep::kTemporaryMade);
  if (exists) {
    if (std::optional<base::Error> refused = KeepAttributes(temporary.fd(), keep, target.label)) {
      return refused;
    }
  }
  int error = WriteAll(temporary.fd(), bytes);
  if (error == 0 && fsync(temporary.fd()) != 0) error = errno;
  struct stat status;
  if (error == 0 && fstat(temporary.fd(), &status) != 0) error = errno;
  if (error != 0) return base::SystemError("cannot write " + target.label, error);
  ReachedStep(ReplaceStep::kContentFlushed);

  if (const int link_error = temporary.Name(); link_error != 0) {
    // No /proc and no right to link the file itself: start again with a named temporary.
    if (!temporary.named() && (link_error == ENOENT || link_error == EPERM)) {
      return ReplaceIn(folder_fd, target, bytes, written, false);
    }
    return base::SystemError("cannot write in " + target.folder, link_error);
  }
  ReachedStep(ReplaceStep::kTemporaryNamed);
  // renameat replaces the name: whatever took the file's place meanwhile, a link included, is
  // replaced itself, never written through.
  if (const int rename_error = temporary.RenameOver(target.name); rename_error != 0) {
    return base::SystemError("cannot write " + target.label, rename_error);
  }
  ReachedStep(ReplaceStep::kReplaced);
  if (written != nullptr) *written = FileVersionOf(status);

  // Some file systems cannot flush a folder; their rename is as durable as it gets.
  if (fsync(folder_fd) != 0 && errno != EINVAL) {
    return base::SystemError("cannot flush " + target.folder + " to disk", errno);
  }
  return std::nullopt;
}

// A lock not granted says why in its own words; any other failure to lock is the folder's.
base::Error LockFailure(const std::string& folder, const base::Error& failure) {
  const auto number = static_cast<int>(failure.number());
  if (number == ETIMEDOUT || number == ECANCELED) return failure;
  return base::SystemError("cannot write in " + folder, number);
}

}  // namespace

std::optional<base::Error> TryReplaceFile(const std::string& path, std::string_view bytes,
                                          FileVersion* written) {
  const std::string target = WriteTarget(path);
  const std::string folder = FolderOfPath(target);
  const FolderLock lock(target);
  if (const std::optional<base::Error>& failure = lock.failure()) {
    return LockFailure(folder, *failure);
  }
  const UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return base::SystemError("cannot write in " + folder, errno);
  return ReplaceIn(folder_fd.get(), {folder, NameOfPath(target), target, false}, bytes, written,
                   true);
}

std::optional<base::Error> TryReplaceFile(const FileBelow& file, std::string_view bytes,
                                          FileVersion* written) {
  const std::string folder = file.HoldingFolder();
  WalkProblem problem;
  const UniqueFd folder_fd(OpenHoldingFolder(file, &problem));
  if (!folder_fd.valid()) return WalkFailure("cannot write in " + folder, folder, problem);
  const FolderLock lock(file, kWaitWithoutEnd);
  if (const std::optional<base::Error>& failure = lock.failure()) {
    return LockFailure(folder, *failure);
  }
  return ReplaceIn(folder_fd.get(), {folder, file.Name(), file.Label(), true}, bytes, written,
                   true);
}

}  // namespace platform
