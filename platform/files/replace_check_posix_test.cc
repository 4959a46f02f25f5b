#include "platform/files/replace_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/atomic_file.h"
#include "tests/support/as_nobody_posix.h"
#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

using testsupport::kDaemon;
using testsupport::kNobody;
using testsupport::kNogroup;

std::string Told(const std::optional<base::Error>& failure) {
  return failure ? std::to_string(failure->number()) + " " + failure->description() : "none";
}

// What the look-ahead and then the replacement itself tell, run as nobody:nogroup, one line each.
std::pair<std::string, std::string> TellAsNobody(const std::string& file, bool must_exist) {
  const std::string report = testsupport::ReportAsNobody([&] {
    return Told(ReplaceProblem(file, must_exist)) + "\n" + Told(TryReplaceFile(file, "new\r\n")) +
           "\n";
  });
  const size_t end = report.find('\n');
  return {report.substr(0, end), report.substr(end + 1, report.find('\n', end + 1) - end - 1)};
}

// The look-ahead finds what the replacement, run by the same user, then fails on, in the same
// words; and where it finds nothing, the replacement succeeds.
TEST(ReplaceProblemTest, FindsWhatTheReplacementFailsOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the right to become another user";
  struct Case {
    const char* what;
    mode_t folder_mode;  // the folder is root:nogroup
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string problem;  // "@" stands for the file, "%" for its folder
  };
  const Case cases[] = {
      {"another user's file in a shared setgid folder", 02775, kDaemon, kNogroup, 0660,
       "1 cannot keep owner daemon of @: run as that user or as root"},
      {"a group the writer is not in", 02775, kNobody, kDaemon, 0666,
       "1 cannot keep group daemon of @: run as a member of that group or as root"},
      {"a folder the writer may not write in", 0755, kNobody, kNogroup, 0666,
       "13 cannot write in %: Permission denied"},
      {"a file the writer may not write", 02775, kNobody, kNogroup, 0444,
       "13 cannot write @: Permission denied"},
      {"the writer's own file in the shared folder", 02775, kNobody, kNogroup, 0660, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.path() + "/ftp";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 0, kNogroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    const std::string file = folder + "/ServUDaemon.ini";
    WriteFile(file, "[Domain1]\r\n");
    ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);

    std::string problem = c.problem;
    if (const size_t at = problem.find('@'); at != std::string::npos) problem.replace(at, 1, file);
    if (const size_t at = problem.find('%'); at != std::string::npos) {
      problem.replace(at, 1, folder);
    }
    const auto [seen, replaced] = TellAsNobody(file, /*must_exist=*/true);
    EXPECT_EQ(seen, problem);
    EXPECT_EQ(replaced, problem);
  }
}

TEST(ReplaceProblemTest, AMissingFileOrFolder) {
  TempDir dir;
  const std::string file = dir.path() + "/users/member";
  EXPECT_EQ(Told(ReplaceProblem(file, false)),
            "2 cannot write in " + dir.path() + "/users: No such file or directory");
  WriteFile(dir.path() + "/users", "a file where the folder should be");
  EXPECT_EQ(Told(ReplaceProblem(file, false)),
            "20 cannot write in " + dir.path() + "/users: Not a directory");

  const std::string ini = dir.path() + "/ServUDaemon.ini";
  EXPECT_EQ(Told(ReplaceProblem(ini, /*must_exist=*/false)), "none");
  EXPECT_EQ(Told(ReplaceProblem(ini, /*must_exist=*/true)),
            "2 cannot write " + ini + ": No such file or directory");
  // A link is followed to what it names, as the replacement follows it.
  const std::string target = dir.path() + "/elsewhere/ServUDaemon.ini";
  std::filesystem::create_directories(target);
  ASSERT_EQ(symlink(target.c_str(), ini.c_str()), 0);
  EXPECT_EQ(Told(ReplaceProblem(ini, false)), "22 cannot write " + target + ": Invalid argument");
}

}  // namespace
}  // namespace platform
