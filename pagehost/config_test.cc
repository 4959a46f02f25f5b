/*
 * Tests the settings reader from outside, through ParseListenAddress and ReadHostConfig. The
 * address tests run over tables of texts. The file tests write a small settings file into a
 * temporary directory and read it back, covering values that are set, values left to their
 * defaults and values that must throw.
 */
#include "pagehost/config.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "tests/support/process.h"

namespace pagehost {
namespace {

// Covers both ends of the port range, 0 and 65535, and an IPv6 host, which must come back without
// its brackets.
TEST(ParseListenAddress, TakesHostAndPort) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"localhost:65535", "localhost", 65535},
      {"[::1]:81", "::1", 81},
  };
  for (const auto& c : cases) {
    const ListenAddress address = ParseListenAddress(c.text);
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
}

// The texts fail at different checks: "8080" has no colon, ":80" no host, "host:65536" is one past
// the range, "[::1]80" lacks the colon after the bracket and "[::1" the bracket itself.
TEST(ParseListenAddress, RefusesMalformedAddresses) {
  for (const char* text :
       {"", "8080", ":80", "host:", "host:65536", "host:-1", "host:8o", "[::1]80", "[::1"}) {
    EXPECT_THROW(ParseListenAddress(text), base::Error) << text;
  }
}

TEST(ReadHostConfig, ReadsApplicationVariablesAndHostSettings) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/pagehost.ini";
  const std::string conn =
      "driver={SQL Server};server=/tmp/sock;uid=sa;pwd=madeUp-71;database=zumeo;" +
      std::string(300, 'x');  // longer than a profile read's usual 255
  testsupport::WriteFile(path, "[application]\r\nmovie_conn=" + conn +
                                   "\r\nSite Name = example\r\n[pagehost]\r\nlisten=127.0.0.1:0\r\n"
                                   "threads=3\r\ncodepage=CP936\r\ndatabase_timeout=7\r\n"
                                   "request_timeout=12\r\nmax_parameters=20\r\n");
  const HostConfig config = ReadHostConfig(path);
  EXPECT_EQ(config.listen.host, "127.0.0.1");
  EXPECT_EQ(config.listen.port, 0);
  EXPECT_EQ(config.threads, 3);
  EXPECT_EQ(config.codepage, "CP936");
  EXPECT_EQ(config.database_timeout, 7);
  EXPECT_EQ(config.limits.request_timeout, 12);
  EXPECT_EQ(config.limits.max_parameters, 20);
  // The file sets two variables; the third is database_timeout, which the reader adds from
  // [pagehost].
  ASSERT_EQ(config.application.size(), 3u);
  EXPECT_EQ(config.application.at("MOVIE_CONN"), conn);  // names without regard to case
  EXPECT_EQ(config.application.at("site name"), "example");
  EXPECT_EQ(config.application.at("database_timeout"), "7");  // for the component
}

// With no [pagehost] section the values come from the struct's initializers. The pages' variables
// still gain database_timeout, here as the default "30".
TEST(ReadHostConfig, DefaultsWhenTheHostSectionIsMissing) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/pagehost.ini";
  testsupport::WriteFile(path, "[application]\nmovie_conn=x\n");
  const HostConfig config = ReadHostConfig(path);
  EXPECT_EQ(config.listen.host, "127.0.0.1");
  EXPECT_EQ(config.listen.port, 8080);
  EXPECT_EQ(config.threads, 8);
  EXPECT_EQ(config.codepage, "UTF-8");
  EXPECT_EQ(config.limits.request_timeout, 30);
  EXPECT_EQ(config.limits.max_parameters, 100);
  EXPECT_EQ(config.application.at("database_timeout"), "30");
}

// Each round rewrites the file with a single setting, so a throw can only come from that one.
// Several values sit just outside their range: 0 and 3601 for a timeout of 1 to 3600, and 7 for a
// minimum of 8 parameters.
TEST(ReadHostConfig, RefusesAMissingFileAndBadSettings) {
  testsupport::TempDir dir;
  EXPECT_THROW(ReadHostConfig(dir.path() + "/none.ini"), base::Error);
  const std::string path = dir.path() + "/pagehost.ini";
  for (const char* section :
       {"threads=0", "threads=many", "listen=nowhere", "codepage=NO-SUCH", "database_timeout=0",
        "database_timeout=3601", "database_timeout=5s", "request_timeout=0", "max_parameters=7"}) {
    testsupport::WriteFile(path, std::string("[pagehost]\n") + section + "\n");
    EXPECT_THROW(ReadHostConfig(path), base::Error) << section;
  }
}

}  // namespace
}  // namespace pagehost
