// pagehost --regserver / --unregserver against a registry file of the test's own, and hosts that
// cannot start: one that cannot find the class, one that the system refuses its threads.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {
namespace {

using testsupport::Child;

// Runs the built page host as a child process and judges it by its exit status, its stderr and the
// registry file it leaves behind. The KAVRO_REGISTRY variable points each child at a path under
// the test's temporary folder, which is how separate runs in one test see each other's entries.
// The first test depends on its order: register, unregister, then start the host on what is left.
// The other two make registration fail and look at the error text.
constexpr auto kTimeout = std::chrono::seconds(30);

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath returns null for a path that does not exist; the path then comes back unchanged.
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

TEST(Registration, WritesAndRemovesTheEntriesThatFindTheClass) {
  testsupport::TempDir dir;
  const std::string registry = dir.path() + "/registry.ini";
  // Entries of other classes in the same file must survive both.
  testsupport::WriteFile(registry, "[HKEY_CLASSES_ROOT\\other.thing\\CLSID]\r\n@={X}\r\n");
  Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH},
            {{"KAVRO_REGISTRY", registry}});
  ASSERT_EQ(reg.Wait(kTimeout), 0) << reg.Stderr();
  const std::string text = testsupport::ReadFile(registry);
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\zelt.mox\\CLSID]"), std::string::npos) << text;
  EXPECT_NE(text.find("@=" + Absolute(KAVRO_COMPONENT_PATH)), std::string::npos) << text;
  EXPECT_NE(text.find("ThreadingModel=Apartment"), std::string::npos) << text;
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\other.thing\\CLSID]"), std::string::npos) << text;

  Child unreg(KAVRO_PAGEHOST_PATH, {"--unregserver", KAVRO_COMPONENT_PATH},
              {{"KAVRO_REGISTRY", registry}});
  ASSERT_EQ(unreg.Wait(kTimeout), 0) << unreg.Stderr();
  const std::string after = testsupport::ReadFile(registry);
  // The bare class name is searched for, not the section header, so a leftover in any key or value
  // fails too.
  EXPECT_EQ(after.find("zelt.mox"), std::string::npos) << after;
  EXPECT_NE(after.find("[HKEY_CLASSES_ROOT\\other.thing\\CLSID]"), std::string::npos) << after;

  // Without the entries the host cannot create the class and says so in one line.
  testsupport::WriteFile(dir.path() + "/pagehost.ini", "[application]\r\nmovie_conn=x\r\n");
  Child host(KAVRO_PAGEHOST_PATH,
             {"--config", dir.path() + "/pagehost.ini", "--listen", "127.0.0.1:0"},
             {{"KAVRO_REGISTRY", registry}});
  // Nobody signals this host: it has to end by itself.
  EXPECT_EQ(host.Wait(kTimeout), 1);
  EXPECT_NE(host.Stderr().find("pagehost: error 429: class zelt.mox is not registered"),
            std::string::npos)
      << host.Stderr();
}

TEST(Registration, MissingFolderFailsWithOneLine) {
  testsupport::TempDir dir;
  Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH},
            {{"KAVRO_REGISTRY", dir.path() + "/no/such/folder/registry.ini"}});
  EXPECT_NE(reg.Wait(kTimeout), 0);
  const std::string err = reg.Stderr();
  // Needed for the next check: on empty text find gives npos and size() - 1 wraps round to the
  // same value, so silence would pass as one line.
  ASSERT_FALSE(err.empty());
  // The first newline must be the last character: exactly one line, and a finished one.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(Registration, LibraryThatCannotBeLoadedFailsWithOneLine) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.path() + "/libfake.so", "not a library");
  for (const std::string& path : {dir.path() + "/libfake.so", dir.path() + "/missing.so"}) {
    Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", path},
              {{"KAVRO_REGISTRY", dir.path() + "/registry.ini"}});
    EXPECT_EQ(reg.Wait(kTimeout), 1);
    const std::string err = reg.Stderr();
    // Searching backwards from position 0 can match only at the start, so this also fails on empty
    // output.
    EXPECT_EQ(err.rfind("pagehost: error ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // Both rounds use the same registry path, so a file left by the first would fail the second as
    // well.
    EXPECT_FALSE(testsupport::FileExists(dir.path() + "/registry.ini"));
  }
}

// Too many processes for the user: the system refuses the host a thread at start. The host ends
// with its error line and status 1, as for any other start failure, rather than aborting.
TEST(PageHostStart, AThreadTheSystemRefusesEndsTheStartWithOneErrorLine) {
  constexpr char kSecret[] = "madeUp-Db-3344";
  testsupport::TempDir dir;
  // Readable by the user the host runs as below.
  chmod(testsupport::ProcessDir().c_str(), 0711);
  chmod(dir.path().c_str(), 0755);
  const std::string registry = dir.path() + "/registry.ini";
  Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH},
            {{"KAVRO_REGISTRY", registry}});
  ASSERT_EQ(reg.Wait(kTimeout), 0) << reg.Stderr();
  const std::string config = dir.path() + "/pagehost.ini";
  testsupport::WriteFile(config, std::string("[application]\r\nmovie_conn=Driver={SQLite3};pwd=") +
                                     kSecret + "\r\n[pagehost]\r\nthreads=8\r\n");
  chmod(registry.c_str(), 0644);
  chmod(config.c_str(), 0644);

  // The limit counts every process and thread of the user, and root is never held to it: as root
  // the host runs as a user of its own, so that its own threads are all the limit counts.
  std::vector<std::string> args = {"--nproc=4"};
  if (geteuid() == 0) {
    args.insert(args.end(),
                {"/usr/bin/setpriv", "--reuid=64917", "--regid=64917", "--clear-groups"});
  }
  args.insert(args.end(), {KAVRO_PAGEHOST_PATH, "--config", config, "--listen", "127.0.0.1:0"});
  Child host("/usr/bin/prlimit", args, {{"KAVRO_REGISTRY", registry}});
  EXPECT_EQ(host.Wait(kTimeout), 1);
  const std::string err = host.Stderr();
  EXPECT_EQ(err.rfind("pagehost: error 11: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(err.find(kSecret), std::string::npos) << err;
}

}  // namespace
}  // namespace kavro_e2e
