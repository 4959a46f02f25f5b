// pagehost --check: the settings file, the registry, the component and movie_conn's login looked
// at without listening; one line per problem or ok, and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "tests/component/page_host_fixture.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {
namespace {

namespace fs = std::filesystem;

// Every file under `folder`, with what tells one state of it from another.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    entries[entry.path().string()] =
        std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return entries;
}

class HostCheckTest : public PageHostTest {
 protected:
  struct Checked {
    int status;
    std::string out;  // standard output and standard error
  };

  // Runs the check on a settings file holding `settings`, with the test's registry unless
  // `registry` names another, and expects it to have written nothing.
  Checked Check(const std::string& settings, const std::string& registry = "") {
    const std::string config = folder() + "/check.ini";
    testsupport::WriteFile(config, settings);
    const std::string used = registry.empty() ? RegistryFile() : registry;
    const auto files = Snapshot(folder());
    const auto registry_files = Snapshot(fs::path(used).parent_path().string());
    testsupport::Child child(KAVRO_PAGEHOST_PATH, {"--check", "--config", config},
                             {{"KAVRO_REGISTRY", used}}, folder());
    Checked checked{child.Wait(std::chrono::seconds(30)), child.Stdout() + child.Stderr()};
    EXPECT_EQ(Snapshot(folder()), files);
    EXPECT_EQ(Snapshot(fs::path(used).parent_path().string()), registry_files);
    ExpectNoSecret(checked.out);
    return checked;
  }
};

TEST_F(HostCheckTest, AHostThatCanServeIsOk) {
  const Checked checked =
      Check("[application]\r\nmovie_conn=" + TestConnectionString() + "\r\n[pagehost]\r\n");
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out, "pagehost: ok\n");
}

TEST_F(HostCheckTest, EachProblemIsOneLine) {
  testsupport::TempDir empty_registry;
  const std::string good = "[application]\r\nmovie_conn=" + TestConnectionString() + "\r\n";
  const struct {
    const char* what;
    std::string settings;
    std::string registry;
    std::string line;  // the line's start
  } cases[] = {
      {"a malformed setting", good + "[pagehost]\r\nthreads=0\r\n", "",
       "pagehost: error 380: invalid setting threads=0\n"},
      {"movie_conn missing", "[application]\r\n[pagehost]\r\n", "",
       "pagehost: error 380: setting movie_conn in [application] of "},
      {"a login that fails",
       std::string("[application]\r\nmovie_conn=Driver={no such driver};uid=sa;pwd=") +
           kSqlitePassword + ";\r\n",
       "", "pagehost: error "},
      {"the class not registered", good, empty_registry.path() + "/registry.ini",
       "pagehost: error 429: class zelt.mox is not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Checked checked = Check(c.settings, c.registry);
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_EQ(checked.out.rfind(c.line, 0), 0u) << checked.out;
    EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 1) << checked.out;
  }
}

TEST_F(HostCheckTest, ASettingsFileThatIsNotThereIsOneLine) {
  testsupport::Child child(KAVRO_PAGEHOST_PATH, {"--check", "--config", folder() + "/none.ini"},
                           {{"KAVRO_REGISTRY", RegistryFile()}}, folder());
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 1);
  EXPECT_EQ(child.Stdout() + child.Stderr(),
            "pagehost: error 53: settings file not found: " + folder() + "/none.ini\n");
  EXPECT_FALSE(fs::exists(folder() + "/none.ini"));
}

}  // namespace
}  // namespace kavro_e2e
