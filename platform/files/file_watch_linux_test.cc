/*
 * Carries out real file operations in a temporary folder and compares CurrentChangeEpochs() before
 * and after, to pin down which of them move `changes`, which move `rewrites` too and which move
 * neither. Typically a test builds a fresh Tree, watches a path in it, takes a first reading that
 * drains the events queued so far, acts, and reads again. The watch state belongs to the whole
 * process, so readings are compared with each other, not with fixed numbers. Where the temporary
 * folder cannot be watched, a test skips itself.
 */
#include "platform/files/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/process.h"

namespace platform {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// A file at <dir>/above/folder/watched.ini, a neighbour in the same folder, and a second name
// for the file in another folder.
struct Tree {
  // Stays first: members are initialised in the order declared, and the paths below are built from
  // this one.
  TempDir dir;
  std::string above = dir.path() + "/above";
  std::string folder = above + "/folder";
  std::string file = folder + "/watched.ini";
  std::string neighbour = folder + "/server.log";
  std::string elsewhere = dir.path() + "/elsewhere.ini";

  Tree() {
    mkdir(above.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    WriteFile(file, "[S]\nk=1\n");
    WriteFile(neighbour, "log\n");
    // A hard link, so both names lead to one inode; the file must exist by now.
    link(file.c_str(), elsewhere.c_str());
  }
};

void Append(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  std::fputs(bytes.c_str(), out);
  // fputs may only buffer the bytes; closing writes them out, so the event is queued before Append
  // returns.
  std::fclose(out);
}

struct ChangeCase {
  const char* what;
  std::function<void(const Tree&)> change;
  bool rewritten;  // bytes written where the file stands
};

TEST(FileWatchTest, EveryChangeToTheFileMovesTheEpochs) {
  const ChangeCase cases[] = {
      {"written in place", [](const Tree& t) { WriteFile(t.file, "[S]\nk=2\n"); }, true},
      {"appended to", [](const Tree& t) { Append(t.file, "x=1\n"); }, true},
      {"truncated", [](const Tree& t) { ASSERT_EQ(truncate(t.file.c_str(), 0), 0); }, true},
      {"written through a name in another folder",
       [](const Tree& t) { Append(t.elsewhere, "x=1\n"); }, true},
      {"touched",
       [](const Tree& t) { ASSERT_EQ(utimensat(AT_FDCWD, t.file.c_str(), nullptr, 0), 0); }, false},
      {"replaced by rename",
       [](const Tree& t) {
         // These bytes go to an entry named "new", which the folder's watch does not count. Only
         // the rename onto the watched name does, so `changes` moves and `rewrites` stays.
         WriteFile(t.folder + "/new", "[S]\nk=9\n");
         ASSERT_EQ(rename((t.folder + "/new").c_str(), t.file.c_str()), 0);
       },
       false},
      {"removed", [](const Tree& t) { ASSERT_EQ(unlink(t.file.c_str()), 0); }, false},
      {"its folder renamed",
       [](const Tree& t) { ASSERT_EQ(rename(t.folder.c_str(), (t.above + "/moved").c_str()), 0); },
       false},
      {"a folder above renamed",
       [](const Tree& t) {
         ASSERT_EQ(rename(t.above.c_str(), (t.dir.path() + "/moved").c_str()), 0);
       },
       false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    if (!WatchFile(tree.file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
    const ChangeEpochs before = CurrentChangeEpochs();
    EXPECT_EQ(CurrentChangeEpochs().changes, before.changes);
    c.change(tree);
    const ChangeEpochs after = CurrentChangeEpochs();
    EXPECT_NE(after.changes, before.changes);
    // IN_MODIFY moves both epochs; a touch, a rename or a removal moves `changes` alone.
    EXPECT_EQ(after.rewrites != before.rewrites, c.rewritten);
  }
}

TEST(FileWatchTest, OtherFilesInTheFolderDoNotMoveTheEpoch) {
  Tree tree;
  if (!WatchFile(tree.file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  const ChangeEpochs before = CurrentChangeEpochs();
  Append(tree.neighbour, "more log\n");
  // Contains the watched name within its own; entries are matched by their whole name, so this
  // must not count.
  WriteFile(tree.folder + "/.watched.ini.tmp", "half written");
  const ChangeEpochs after = CurrentChangeEpochs();
  EXPECT_EQ(after.changes, before.changes);
  EXPECT_EQ(after.rewrites, before.rewrites);
}

TEST(FileWatchTest, AFileNotYetThereIsWatchedForItsCreation) {
  Tree tree;
  const std::string later = tree.folder + "/later.ini";
  // lstat finds no file here, but the name is already registered with the folder's watch, so its
  // creation will count.
  if (!WatchFile(later.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  const uint64_t before = CurrentChangeEpochs().changes;
  WriteFile(later, "[S]\n");
  EXPECT_NE(CurrentChangeEpochs().changes, before);
}

TEST(FileWatchTest, PathsWhoseMeaningTheWatchesMissAreRefused) {
  Tree tree;
  // Succeeding here shows that the folder can be watched, so the refusals below come from the
  // paths themselves.
  if (!WatchFile(tree.file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  const std::string linked_folder = tree.dir.path() + "/link";
  ASSERT_EQ(symlink(tree.folder.c_str(), linked_folder.c_str()), 0);
  const std::string linked_file = tree.folder + "/link.ini";
  ASSERT_EQ(symlink(tree.elsewhere.c_str(), linked_file.c_str()), 0);
  const std::string refused[] = {
      "watched.ini",                         // relative
      linked_folder + "/watched.ini",        // through a linked folder
      linked_file,                           // a link to a file in another folder
      tree.above + "/./folder/watched.ini",  // not plain
      tree.above + "//folder/watched.ini",
      tree.folder + "/",  // no file name
      tree.dir.path() + "/missing/watched.ini",
  };
  for (const std::string& path : refused) {
    EXPECT_FALSE(WatchFile(path.c_str())) << path;
  }
}

// A child shares its parent's event queue: were the child to drain it, the parent would miss the
// change.
TEST(FileWatchTest, AChildDoesNotTakeItsParentsEvents) {
  Tree tree;
  if (!WatchFile(tree.file.c_str())) GTEST_SKIP() << "the temporary folder cannot be watched";
  const uint64_t before = CurrentChangeEpochs().changes;
  // Left unread, so the event is still in the queue when fork shares it with the child.
  WriteFile(tree.file, "[S]\nk=2\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WatchFile(tree.file.c_str());
    CurrentChangeEpochs();
    // Ends the child without running exit handlers or going on to the remaining tests.
    _exit(0);
  }
  int status = 0;
  // The parent reads only after the child has ended, so the child has had its full chance to take
  // the event.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_NE(CurrentChangeEpochs().changes, before);
}

}  // namespace
}  // namespace platform
