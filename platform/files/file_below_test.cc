// The readers and writers of a file below a trusted folder, against what someone who may change
// the folders below can put there: a link at the file or on the way, a FIFO, a socket, a device,
// a folder. Each is refused with its own line, waits for nothing, and leaves both itself and
// whatever it points at as they were; as the superuser, and on Linux again as an unprivileged
// user (whom the same links must not send anywhere either).
#include "platform/files/file_below.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_path.h"
#include "platform/files/file_status.h"
#include "platform/files/folder_lock.h"
#include "platform/files/profile.h"
#include "tests/support/process.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::MakeFifo;
using testsupport::MakeSymbolicLink;
using testsupport::PathOf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr char kVictimBytes[] = "[Domain1]\r\nUser1=theirs|1|0\r\n";

// `path` with '/' written as the system's separator, as descriptions write it.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kPathSeparator[0];
  }
  return path;
}

// A site as the rotation programs meet it: the server's folder, reached by the operator through a
// link of their own (which is followed; the folder itself where no link can be made), its users/
// folder, and a file elsewhere that a link below the server's folder may point at.
struct Tree {
  TempDir dir;
  std::string server = Native(dir.path() + "/server");
  std::string users = Native(server + "/users");
  std::string victim = Native(dir.path() + "/elsewhere/ServUDaemon.ini");
  std::string victim_folder = Native(dir.path() + "/elsewhere");
  std::string trusted = Native(dir.path() + "/operator-link");  // -> server
  Tree() {
    fs::create_directories(PathOf(users));
    fs::create_directories(PathOf(victim_folder));
    WriteFile(victim, kVictimBytes);
    if (!MakeSymbolicLink(server, trusted)) trusted = server;
  }
  FileBelow UserFile() const { return {trusted, "users/member", "the user file in users"}; }
  std::string Member() const { return Native(users + "/member"); }
};

#ifndef _WIN32
bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}
#endif

struct Case {
  const char* what;
  std::function<bool(const Tree&)> make;  // false: cannot be made here (skipped)
  int number;
  const char* read_reason;   // the end of a read's description
  const char* write_reason;  // the end of a write's description
};

const Case kCases[] = {
    {"a link at the file", [](const Tree& t) { return MakeSymbolicLink(t.victim, t.Member()); },
     ELOOP, "the user file in users: it is a symbolic link",
     "cannot write the user file in users: it is a symbolic link"},
    {"a dangling link at the file",
     [](const Tree& t) {
       return MakeSymbolicLink(Native(t.victim_folder + "/made-by-us"), t.Member());
     },
     ELOOP, "the user file in users: it is a symbolic link",
     "cannot write the user file in users: it is a symbolic link"},
    {"users/ a link to another folder",
     [](const Tree& t) {
       fs::remove(PathOf(t.users));
       WriteFile(Native(t.victim_folder + "/member"), kVictimBytes);
       return MakeSymbolicLink(t.victim_folder, t.users);
     },
     ELOOP, "/users is a symbolic link", "/users: it is a symbolic link"},
    {"users/ a file",
     [](const Tree& t) {
       fs::remove(PathOf(t.users));
       WriteFile(t.users, kVictimBytes);
       return true;
     },
     ENOTDIR, "/users is not a folder", "/users: it is not a folder"},
    {"a FIFO at the file", [](const Tree& t) { return MakeFifo(t.Member()); }, EINVAL,
     "it is a FIFO, not a regular file", "it is a FIFO, not a regular file"},
#ifndef _WIN32
    {"a socket at the file", [](const Tree& t) { return MakeSocket(t.Member()); }, EINVAL,
     "it is a socket, not a regular file", "it is a socket, not a regular file"},
    {"a device at the file",
     [](const Tree& t) {
       // The superuser's alone to make: /dev/null's numbers.
       return mknod(t.Member().c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
     },
     EINVAL, "it is a device, not a regular file", "it is a device, not a regular file"},
#endif
    {"a folder at the file",
     [](const Tree& t) {
       fs::create_directory(PathOf(t.Member()));
       return true;
     },
     EISDIR, "it is a folder", "it is a folder"},
};

// What stands at `path` now, for comparing before and after.
std::string StateOf(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(PathOf(path), error);
  if (error) return "nothing";
  std::string state = std::to_string(static_cast<int>(status.type()));
  if (status.type() == fs::file_type::symlink) {
    state += " -> " + fs::read_symlink(PathOf(path)).string();
  }
  if (status.type() == fs::file_type::regular) state += " " + ReadFile(path);
  return state;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(FileBelowTest, NothingButARegularFileReachedWithoutALinkIsReadOrReplaced) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    if (!c.make(tree)) {
      std::printf("skipped: %s cannot be made here\n", c.what);
      continue;
    }
    const FileBelow file = tree.UserFile();
    const std::string member = tree.Member();
    const std::string before = StateOf(member);

    std::vector<std::string> reads;
    auto expect_read_failure = [&](const char* which, const std::function<void()>& read) {
      try {
        read();
        ADD_FAILURE() << which << " read it";
      } catch (const base::Error& failure) {
        EXPECT_EQ(failure.number(), c.number) << which;
        EXPECT_EQ(failure.description().rfind("cannot read the user file in users: ", 0), 0u)
            << failure.description();
        EXPECT_TRUE(EndsWith(failure.description(), Native(c.read_reason)))
            << failure.description();
      }
    };
    expect_read_failure("the version", [&] { RegularFileVersion(file); });
    expect_read_failure("the content", [&] { ReadRegularFile(file, 1 << 20); });
    expect_read_failure("the start", [&] { ReadStartOfRegularFile(file, 16); });

    // A profile read gives its default, as for a file that cannot be read.
    char value[64];
    EXPECT_EQ(
        GetPrivateProfileStringA("Domain1", "User1", "unknown value", value, sizeof value, file),
        13u);
    EXPECT_STREQ(value, "unknown value");

    const std::optional<base::Error> replaced = TryReplaceFile(file, "new");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->number(), c.number);
    EXPECT_TRUE(EndsWith(replaced->description(), Native(c.write_reason)))
        << replaced->description();

    EXPECT_EQ(WritePrivateProfileBatchA({{"Domain1", "User1", "ours|1|0"}}, file), 0);
    EXPECT_EQ(LastProfileWriteError().number(), c.number);

    EXPECT_EQ(StateOf(member), before);
    EXPECT_EQ(ReadFile(tree.victim), kVictimBytes);
    // Nothing of ours was left beside it, nor where a link points.
    for (const std::string& folder : {tree.server, tree.users, tree.victim_folder}) {
      if (fs::symlink_status(PathOf(folder)).type() != fs::file_type::directory) continue;
      for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "users" || name == "member" || name == "ServUDaemon.ini") << name;
      }
    }
  }
}

#ifndef _WIN32
// The same table for a user without privileges, where the superuser runs the tests: the links must
// send such a user's reads and writes nowhere either, and what only the superuser may make is left
// out there.
TEST(FileBelowTest, NothingButARegularFileIsReadOrReplacedForAnUnprivilegedUserToo) {
  if (geteuid() != 0) GTEST_SKIP() << "the table itself runs unprivileged here";
  testsupport::Child child(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", testsupport::ThisProgram(),
       "--gtest_filter=FileBelowTest.NothingButARegularFileReachedWithoutALinkIsReadOrReplaced"});
  EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0) << child.Stdout() << child.Stderr();
  EXPECT_NE(child.Stdout().find("[  PASSED  ] 1 test"), std::string::npos) << child.Stdout();
}
#endif

// The trusted folder's own links are followed, and the rest is an ordinary replacement and read.
TEST(FileBelowTest, ARegularFileBelowALinkedTrustedFolderIsReadAndReplaced) {
  Tree tree;
  const FileBelow file = tree.UserFile();
  EXPECT_FALSE(RegularFileVersion(file));  // absent
  EXPECT_FALSE(ReadStartOfRegularFile(file, 4));
  EXPECT_FALSE(ReadStartOfRegularFile({tree.trusted, "gone/member", ""}, 4));
  ASSERT_FALSE(TryReplaceFile(file, "1234567890;*;1\r\n"));
  EXPECT_EQ(ReadFile(tree.Member()), "1234567890;*;1\r\n");
  EXPECT_EQ(ReadStartOfRegularFile(file, 4), "1234");
  EXPECT_EQ(ReadRegularFile(file, 1 << 20)->bytes, "1234567890;*;1\r\n");

  const FileBelow ini{tree.trusted, "ServUDaemon.ini", ""};
  ASSERT_NE(WritePrivateProfileBatchA({{"Domain1", "User1", "ours|1|0"}}, ini), 0);
  char value[64];
  GetPrivateProfileStringA("Domain1", "User1", "", value, sizeof value, ini);
  EXPECT_STREQ(value, "ours|1|0");
  EXPECT_EQ(ReadFile(Native(tree.server + "/ServUDaemon.ini")), "[Domain1]\r\nUser1=ours|1|0\r\n");

  // A missing folder on the way: nothing to read, and a write says which folder is missing.
  const std::optional<base::Error> missing = TryReplaceFile({tree.trusted, "gone/member", ""}, "x");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), ENOENT);
  EXPECT_EQ(missing->description(),
            "cannot write in " + Native(tree.trusted + "/gone") + ": No such file or directory");
}

}  // namespace
}  // namespace platform
