// Durable replacement on what only POSIX has: modes, owners, access lists, links, a writer killed
// by a signal.
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/atomic_file_fault.h"
#include "platform/files/profile.h"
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

mode_t ModeOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// The errno of a replacement that failed; 0 when it succeeded.
long ReplaceNumber(const std::string& path, std::string_view bytes) {
  const std::optional<base::Error> failure = TryReplaceFile(path, bytes);
  return failure ? failure->number() : 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(AtomicFileTest, ReplacesAndKeepsPermissions) {
  TempDir dir;
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(ReplaceNumber(file, "new content"), 0);
  EXPECT_EQ(ReadFile(file), "new content");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a.ini"});

  // The profile functions write through it, so they keep permissions too.
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  ASSERT_NE(WritePrivateProfileStringA("S", "k", "v", file.c_str()), 0);
  EXPECT_EQ(ModeOf(file), 0604u);
}

TEST(AtomicFileTest, ANewFileIsMadeAsAnyNewFile) {
  TempDir dir;
  const std::string file = dir.path() + "/new.ini";
  const mode_t mask = umask(027);
  EXPECT_EQ(ReplaceNumber(file, "x"), 0);
  umask(mask);
  EXPECT_EQ(ModeOf(file), 0640u);
}

TEST(AtomicFileTest, ALinkedFileIsReplacedThroughTheLink) {
  TempDir dir;
  const std::string target = dir.path() + "/target.ini";
  const std::string link = dir.path() + "/link.ini";
  WriteFile(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReplaceNumber(link, "new"), 0);
  EXPECT_EQ(ReadFile(target), "new");
  struct stat status;
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(AtomicFileTest, AFailureLeavesTheOldFileAndNoLitter) {
  TempDir dir;
  EXPECT_EQ(ReplaceNumber(dir.path() + "/missing/a.ini", "x"), ENOENT);
  const std::string file = dir.path() + "/a.ini";
  WriteFile(file, "old");
  if (geteuid() != 0) {  // the superuser may write anything
    // A folder we may not write to: the temporary file cannot be made.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(ReplaceNumber(file, "new"), EACCES);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(file), "old");
    // A file we may not write, in a folder we may.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(ReplaceNumber(file, "new"), EACCES);
    EXPECT_EQ(ReadFile(file), "old");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  // A folder in the way of the rename.
  const std::string folder = dir.path() + "/sub";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFile(folder + "/inside", "x");
  EXPECT_NE(ReplaceNumber(folder, "new"), 0);
  EXPECT_EQ(ReadFile(file), "old");
  std::vector<std::string> entries = FolderEntries(dir.path());
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
            (std::set<std::string>{"a.ini", "sub"}));
}

std::set<std::string> EntrySet(const std::string& folder) {
  std::vector<std::string> entries = FolderEntries(folder);
  return {entries.begin(), entries.end()};
}

ReplaceStep g_crash_at;
void CrashHere(ReplaceStep step) {
  if (step == g_crash_at) raise(SIGKILL);
}

// A writer killed after each step of a replacement: the file is the old one or the new one, a
// temporary is left only where it had a name at the moment of the crash, and the next write in
// the folder (to another file) removes it and nothing else.
TEST(AtomicFileTest, ACrashLeavesOldOrNewAndTheNextWriteInTheFolderClearsWhatItLeft) {
  struct Case {
    ReplaceStep crash_at;
    bool named_temporaries;  // as on a file system without unnamed files
    bool replaced;
    bool temporary_left;
  };
  const Case cases[] = {
      {ReplaceStep::kTemporaryMade, false, false, false},
      {ReplaceStep::kContentFlushed, false, false, false},
      {ReplaceStep::kTemporaryNamed, false, false, true},
      {ReplaceStep::kReplaced, false, true, false},
      {ReplaceStep::kTemporaryMade, true, false, true},
      {ReplaceStep::kContentFlushed, true, false, true},
      {ReplaceStep::kReplaced, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.crash_at)
                                    << (c.named_temporaries ? ", named" : ", unnamed"));
    TempDir dir;
    const std::string file = dir.path() + "/acct033";
    WriteFile(file, "old\r\n");
    // Other programs' files, some much like ours, are none of our business.
    for (const char* other : {".acct034.tmp", ".kavro-notes.tmp", ".kavro-1-2.tmp.bak"}) {
      WriteFile(dir.path() + "/" + other, "theirs");
    }
    const std::set<std::string> before = EntrySet(dir.path());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_crash_at = c.crash_at;
      SetNamedTemporariesOnly(c.named_temporaries);
      SetReplaceStepHook(CrashHere);
      ReplaceNumber(file, "1234567890;*;1\r\n");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(ReadFile(file), c.replaced ? "1234567890;*;1\r\n" : "old\r\n");
    std::set<std::string> left = EntrySet(dir.path());
    for (const std::string& name : before) left.erase(name);
    EXPECT_EQ(left.size(), c.temporary_left ? 1u : 0u);
    for (const std::string& name : left) {
      EXPECT_EQ(name.rfind(".kavro-" + std::to_string(child) + "-", 0), 0u) << name;
    }

    ASSERT_EQ(ReplaceNumber(dir.path() + "/acct034", "x"), 0);
    std::set<std::string> expected = before;
    expected.insert("acct034");
    EXPECT_EQ(EntrySet(dir.path()), expected);
  }
}

// A POSIX access list as the kernel stores it in system.posix_acl_access or _default: a version,
// then (tag, permissions, id) entries in the order of their tags.
std::string AccessList(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
  std::string bytes;
  auto put = [&](const void* data, size_t size) {
    bytes.append(static_cast<const char*>(data), size);
  };
  const uint32_t version = 2;
  put(&version, sizeof version);
  for (const auto& [tag, permissions, id] : entries) {
    put(&tag, sizeof tag);
    put(&permissions, sizeof permissions);
    put(&id, sizeof id);
  }
  return bytes;
}
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;

// What a listing of the file's attributes shows, the access list as raw bytes.
struct Attributes {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::string access_list;
  bool operator==(const Attributes&) const = default;
};

Attributes AttributesOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  char list[256];
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
  return {status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777),
          size > 0 ? std::string(list, static_cast<size_t>(size)) : std::string()};
}

std::ostream& operator<<(std::ostream& out, const Attributes& a) {
  return out << a.owner << ":" << a.group << " " << std::oct << a.mode << std::dec << " acl "
             << a.access_list.size() << " bytes";
}

// Run as root: the server's user and group, its mode and access list stay on the file; a file the
// folder's default access list would give an access list keeps having none.
TEST(AtomicFileTest, OwnerGroupModeAndAccessListAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the right to give files to other users";
  TempDir dir;
  const std::string file = dir.path() + "/ServUDaemon.ini";
  WriteFile(file, "[Domain1]\r\n");
  ASSERT_EQ(chown(file.c_str(), kDaemon, kNogroup), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const std::string list = AccessList({{kUserObj, 6, kNoId},
                                       {kUser, 4, kNobody},
                                       {kGroupObj, 4, kNoId},
                                       {kMask, 4, kNoId},
                                       {kOther, 0, kNoId}});
  if (setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system has no access lists";
  }
  const std::string plain = dir.path() + "/users";
  WriteFile(plain, "x");
  ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
  const std::string folder_default = AccessList({{kUserObj, 7, kNoId},
                                                 {kUser, 7, kNobody},
                                                 {kGroupObj, 5, kNoId},
                                                 {kMask, 7, kNoId},
                                                 {kOther, 0, kNoId}});
  ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", folder_default.data(),
                     folder_default.size(), 0),
            0);
  const Attributes server = AttributesOf(file);
  ASSERT_EQ(server, (Attributes{kDaemon, kNogroup, 0640, server.access_list}));
  ASSERT_FALSE(server.access_list.empty());
  const Attributes ours = AttributesOf(plain);

  ASSERT_EQ(ReplaceNumber(file, "[Domain1]\r\nUser1=kavro1|1|0\r\n"), 0);
  ASSERT_NE(WritePrivateProfileStringA("Domain1", "User2", "kavro2|1|0", file.c_str()), 0);
  ASSERT_EQ(ReplaceNumber(plain, "y"), 0);
  EXPECT_EQ(AttributesOf(file), server);
  EXPECT_EQ(AttributesOf(plain), ours);
  EXPECT_EQ(ReadFile(file), "[Domain1]\r\nUser1=kavro1|1|0\r\nUser2=kavro2|1|0\r\n");

  // A new file is made as any other new file there: the folder's default list applies.
  ASSERT_EQ(ReplaceNumber(dir.path() + "/new", "z"), 0);
  EXPECT_FALSE(AttributesOf(dir.path() + "/new").access_list.empty());
}

// What a write by another user gives: the result of a replacement and of a profile write, each as
// its number and the one line of its description.
struct Outcome {
  long replace_number = 0;
  std::string replace_line;
  long profile_number = 0;
  std::string profile_line;
};

Outcome WriteAsNobody(const std::string& file) {
  const std::string report = testsupport::ReportAsNobody([&] {
    std::string told;
    const std::optional<base::Error> failure = TryReplaceFile(file, "new\r\n");
    told += failure ? std::to_string(failure->number()) + "\n" + failure->description() : "0\n";
    told += "\n";
    if (WritePrivateProfileStringA("S", "k", "v", file.c_str()) == 0) {
      told += std::to_string(LastProfileWriteError().number()) + "\n" +
              LastProfileWriteError().description() + "\n";
    } else {
      told += "0\n\n";
    }
    return told;
  });
  std::vector<std::string> lines;
  for (size_t at = 0; at < report.size();) {
    const size_t end = report.find('\n', at);
    lines.push_back(report.substr(at, end - at));
    at = end + 1;
  }
  lines.resize(4);
  return {std::stol("0" + lines[0]), lines[1], std::stol("0" + lines[2]), lines[3]};
}

// Run as root, writing as nobody:nogroup: a server's file that the writer cannot keep as it is,
// or a folder it may not write in, fails with one line naming what is missing, before anything is
// replaced; a file the writer can keep is written.
TEST(AtomicFileTest, WhatCannotBeKeptIsRefusedBeforeAnythingIsReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the right to become another user";
  struct Case {
    const char* what;
    mode_t folder_mode;  // the folder is root:nogroup
    uid_t owner;
    gid_t group;
    mode_t mode;
    long number;       // 0: written
    std::string line;  // "@" stands for the file, "%" for its folder
  };
  const Case cases[] = {
      {"another user's file in a shared setgid folder", 02775, kDaemon, kNogroup, 0660, EPERM,
       "cannot keep owner daemon of @: run as that user or as root"},
      {"a group the writer is not in", 02775, kNobody, kDaemon, 0666, EPERM,
       "cannot keep group daemon of @: run as a member of that group or as root"},
      {"a folder the writer may not write in", 0755, kNobody, kNogroup, 0666, EACCES,
       "cannot write in %: Permission denied"},
      {"a file the writer may not write", 02775, kNobody, kNogroup, 0444, EACCES,
       "cannot write @: Permission denied"},
      {"the writer's own file in the shared folder", 02775, kNobody, kNogroup, 0660, 0, ""},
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
    const Attributes before = AttributesOf(file);

    const Outcome outcome = WriteAsNobody(file);
    std::string line = c.line;
    if (const size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, file);
    if (const size_t at = line.find('%'); at != std::string::npos) line.replace(at, 1, folder);
    EXPECT_EQ(outcome.replace_number, c.number);
    EXPECT_EQ(outcome.replace_line, line);
    EXPECT_EQ(outcome.profile_number, c.number);
    EXPECT_EQ(outcome.profile_line, line);
    EXPECT_EQ(AttributesOf(file), before);
    EXPECT_EQ(ReadFile(file), c.number == 0 ? "new\r\n[S]\r\nk=v\r\n" : "[Domain1]\r\n");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"ServUDaemon.ini"});
  }
}

}  // namespace
}  // namespace platform
