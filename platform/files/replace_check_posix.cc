// The replacement's look-ahead on POSIX: stat and faccessat with the effective ids, which are the
// ids the replacement runs with.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/file_path.h"
#include "platform/files/replace_check.h"

namespace platform {

namespace {

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
}

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

bool MayWrite(const std::string& path, int how) {
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

}  // namespace

std::optional<base::Error> ReplaceProblem(const std::string& path, bool must_exist) {
  const std::string target = WriteTarget(path);
  const std::string folder = FolderOfPath(target);
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    return base::SystemError("cannot write in " + folder, errno);
  }
  if (!S_ISDIR(info.st_mode)) return base::SystemError("cannot write in " + folder, ENOTDIR);
  if (!MayWrite(folder, W_OK | X_OK)) return base::SystemError("cannot write in " + folder, errno);

  if (stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT && !must_exist) return std::nullopt;
    return base::SystemError("cannot write " + target, errno);
  }
  if (!S_ISREG(info.st_mode)) return base::SystemError("cannot write " + target, EINVAL);
  if (!MayWrite(target, R_OK | W_OK)) return base::SystemError("cannot write " + target, errno);
  if (geteuid() == 0) return std::nullopt;  // root gives any owner and group
  if (info.st_uid != geteuid()) {
    return base::Error(EPERM, "cannot keep owner " + UserName(info.st_uid) + " of " + target +
                                  ": run as that user or as root");
  }
  if (!InGroup(info.st_gid)) {
    return base::Error(EPERM, "cannot keep group " + GroupName(info.st_gid) + " of " + target +
                                  ": run as a member of that group or as root");
  }
  return std::nullopt;
}

}  // namespace platform
