// SIGHUP: the page host reads its settings file again; what can change without a restart applies
// to the next requests, what cannot is named, and a file that cannot be used leaves the running
// settings as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/component/page_host_fixture.h"
#include "tests/support/process.h"

namespace kavro_e2e {
namespace {

class ReloadTest : public PageHostTest {
 protected:
  void WriteSettings(const std::string& host_settings) {
    testsupport::WriteFile(ConfigFile(), "[application]\r\nmovie_conn=" + TestConnectionString() +
                                             "\r\n[pagehost]\r\n" + host_settings);
  }
  // Sends SIGHUP and waits for the line that ends the reload.
  void Reload(const std::string& line) {
    const size_t seen = HostStderr().size();
    kill(host_pid(), SIGHUP);
    ASSERT_TRUE(WaitForHostStderr(line)) << HostStderr();
    ASSERT_NE(HostStderr().find(line, seen), std::string::npos) << HostStderr();
  }
};

TEST_F(ReloadTest, WhatCanChangeAppliesAndWhatCannotIsNamed) {
  EXPECT_EQ(Get("/before-the-reload").status, 404);
  ASSERT_TRUE(WaitForHostStderr("/before-the-reload")) << HostStderr();
  WriteSettings("threads=3\r\naccess_log=no\r\n");
  Reload("pagehost: settings reloaded\n");
  EXPECT_NE(HostStderr().find("pagehost: reload: threads changed; it takes a restart to apply\n"),
            std::string::npos)
      << HostStderr();
  EXPECT_EQ(Get("/after-the-reload").status, 404);
  StopHost();
  EXPECT_EQ(HostStderr().find("/after-the-reload"), std::string::npos) << HostStderr();
}

TEST_F(ReloadTest, AFileThatCannotBeUsedKeepsTheRunningSettings) {
  WriteSettings("access_log=no\r\nthreads=0\r\n");
  Reload("pagehost: error 380: reload: invalid setting threads=0; the running settings stay\n");
  EXPECT_EQ(HostStderr().find("settings reloaded"), std::string::npos) << HostStderr();
  // The access lines, which the bad file would have turned off, still come.
  EXPECT_EQ(Get("/after-the-failed-reload").status, 404);
  ASSERT_TRUE(WaitForHostStderr("/after-the-failed-reload")) << HostStderr();
  StopHost();
}

}  // namespace
}  // namespace kavro_e2e
