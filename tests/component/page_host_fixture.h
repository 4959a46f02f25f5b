// A running page host for end-to-end tests: the component registered into a registry file of the
// test's own, a fresh central database of the test's backend, pagehost started on a free loopback
// port with a settings file pointing movie_conn at that database, and a real HTTP client.
#ifndef KAVRO_TESTS_COMPONENT_PAGE_HOST_FIXTURE_H_
#define KAVRO_TESTS_COMPONENT_PAGE_HOST_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "stores/connection.h"
#include "tests/component/page_table.h"
#include "tests/support/http_client.h"
#include "tests/support/process.h"

namespace kavro_e2e {

// Made-up secrets: none of them may show in any reply or in the host's output.
using page_table::kMemberPassword;
inline constexpr char kSqlitePassword[] = "madeUp-Db-0815";
// One that needs percent-encoding in a cookie: "madeUp%2BP%2541+w" on the wire.
inline constexpr char kOddPassword[] = "madeUp+P%41 w";

// The exact replies of the component.
using page_table::LoginScript;
using page_table::RefusalScript;

struct Reply {
  int status = 0;
  std::string content_type;
  std::string body;
  std::vector<std::string> set_cookies;
};

class PageHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Starts pagehost with movie_conn set to `movie_conn` (the test database when empty),
  // `host_settings` ("codepage=CP936\r\n") added to its [pagehost] section and `application`
  // to its [application] section.
  void StartHost(const std::string& movie_conn = "", const std::string& host_settings = "",
                 const std::string& application = "");
  void StopHost();

  // Requests `target` ("/download?id=1&id1=2") with a Cookie header when `cookies` is not empty.
  Reply Get(const std::string& target, const std::string& cookies = "");
  Reply Post(const std::string& path, const std::string& form, const std::string& cookies = "");
  // The reply exactly as it comes over the socket, to an HTTP/1.0 request with alice's cookies.
  std::string RawGet(const std::string& target);
  // The host's standard error so far (or, after StopHost, all of it); waiting for a line that
  // holds `needle`; its process id, and its settings file.
  std::string HostStderr() { return host_ ? host_->Stderr() : last_stderr_; }
  bool WaitForHostStderr(const std::string& needle) {
    return host_->WaitForStderr(needle, std::chrono::seconds(20));
  }
  int host_pid() const { return host_->pid(); }
  std::string ConfigFile() const { return folder_->path() + "/pagehost.ini"; }
  static const std::string& RegistryFile() { return registry_file_; }
  static std::string MemberCookies(const std::string& name,
                                   const std::string& password = kMemberPassword);

  // The test's central database.
  stores::Connection& db();
  void Exec(const std::string& sql, const std::vector<base::Value>& params = {});
  base::Value Scalar(const std::string& sql, const std::vector<base::Value>& params = {});
  long Count(const std::string& table);

  // Fixture rows.
  void AddServer(int id, const base::Value& name, const base::Value& password,
                 const base::Value& tempurl, const std::string& base);
  void AddAddress(int id, const std::string& filename, int server, const base::Value& free);
  void AddTitle(int id, const base::Value& price);
  // Server 1 (FTP, with credentials), address 1 ("a.rm", priced by title 1 at 10 points) and
  // address 2 ("free.rm", free): what most hand-out tests start from.
  void AddServerWithPaidAndFreeAddress();
  void AddMember(const std::string& name, const base::Value& kind, const base::Value& balance,
                 const base::Value& subscription_end, bool online = true,
                 const std::string& password = kMemberPassword);

  // Local date-time serials relative to now, in days.
  static double Now();
  static double DaysFromNow(double days);

  // Every secret this test knows (the member password, the database password, movie_conn).
  std::vector<std::string> Secrets() const;
  void ExpectNoSecret(const std::string& text) const;

  std::string TestConnectionString() const;
  int port() const { return port_; }
  const std::string& folder() const { return folder_->path(); }

 private:
  static std::unique_ptr<testsupport::TempDir> registry_dir_;
  static std::string registry_file_;

  std::unique_ptr<testsupport::TempDir> folder_;
  std::unique_ptr<testsupport::Child> host_;
  std::unique_ptr<stores::Connection> db_;
  std::string movie_conn_;
  std::string last_stderr_;
  int port_ = 0;
};

}  // namespace kavro_e2e

#endif  // KAVRO_TESTS_COMPONENT_PAGE_HOST_FIXTURE_H_
