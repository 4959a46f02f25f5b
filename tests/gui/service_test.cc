// The service build as the service manager meets it: the programs and the unit installed into a
// site folder, the unit as systemd reads it, and the readiness notice of kavrosvc.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/x_display.h"
#include "tests/rotator/site.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

using std::chrono::seconds;

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

TEST(ServiceTest, InstallPutsTheProgramsAndAUnitThatSystemdAcceptsIntoTheSiteFolder) {
  testsupport::TempDir temp;
  const std::string site = temp.path() + "/site";
  const guitest::ToolResult installed = guitest::RunTool(
      KAVRO_CMAKE_COMMAND,
      {"--install", testsupport::BinaryDir(), "--prefix", site, "--component", "rotator"},
      seconds(60));
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  for (const std::string& program : rotatortest::RotationBuilds()) {
    EXPECT_TRUE(IsExecutable((site + "/").append(program))) << program;
  }
  const std::string unit_path = site + "/lib/systemd/system/Simple.service";
  const std::string unit = testsupport::ReadFile(unit_path);
  EXPECT_NE(unit.find("\nExecStart=" + site + "/kavrosvc --headless --site " + site + "\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("\nWorkingDirectory=" + site + "\n"), std::string::npos) << unit;
  EXPECT_EQ(unit.find("/opt/kavro"), std::string::npos) << unit;

  // verify also checks that ExecStart names an executable; it reports what it rejects (and
  // what it only warns about) on stderr. A site folder holds no man pages for Documentation=.
  const guitest::ToolResult verified =
      guitest::RunTool("systemd-analyze", {"verify", "--man=no", unit_path}, seconds(60));
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.err.find("Simple.service"), std::string::npos) << verified.err;
}

// The notice goes to the datagram socket named by NOTIFY_SOCKET, as systemd sets it up for a
// unit of Type=notify. A server that fails does not keep the pass from ending: the status names
// it.
TEST(ServiceTest, TheServiceBuildReportsReadinessOnceItRuns) {
  rotatortest::Site site("kavrosvc");
  const std::string broken = site.ServerFolder("real-broken", /*with_users=*/false);
  site.AddStreamingServer("real-broken", broken, 1, "/x");
  site.AddServRow(1, "real-broken", rotatortest::Now() - 1, "member", "old");
  const std::string socket_path = site.folder() + "/notify";
  const int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  setenv("NOTIFY_SOCKET", socket_path.c_str(), 1);
  auto child = site.Start({"--headless"});
  unsetenv("NOTIFY_SOCKET");

  // Ready once the first pass has ended; that pass's status comes just before.
  std::vector<std::string> notices;
  while (notices.empty() || notices.back() != "READY=1") {
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 10000), 1) << "no READY=1: " << child->Stderr();
    char message[256] = {};
    const ssize_t length = recv(listener, message, sizeof message - 1, 0);
    ASSERT_GT(length, 0);
    notices.emplace_back(message, static_cast<size_t>(length));
  }
  ASSERT_GE(notices.size(), 2u);
  const std::string& status = notices[notices.size() - 2];
  EXPECT_EQ(status.rfind("STATUS=last pass ", 0), 0u) << status;
  EXPECT_NE(status.find(" renewed, "), std::string::npos) << status;
  EXPECT_NE(status.find(", 1 failed, "), std::string::npos) << status;
  EXPECT_NE(status.find("; failed: streaming server real-broken"), std::string::npos) << status;
  close(listener);

  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(seconds(20)), 0) << child->Stderr();
}

}  // namespace
