#include "tests/component/page_host_fixture.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include "base/datetime.h"
#include "platform/clock.h"
#include "stores/row_set.h"
#include "tests/support/test_env.h"

namespace kavro_e2e {

using base::Value;
using testsupport::Backend;

std::unique_ptr<testsupport::TempDir> PageHostTest::registry_dir_;
std::string PageHostTest::registry_file_;

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

Reply ToReply(const std::optional<testsupport::HttpReply>& result) {
  if (!result) {
    ADD_FAILURE() << "no HTTP reply";
    return {};
  }
  Reply reply;
  reply.status = result->status;
  reply.content_type = result->Header("Content-Type");
  reply.body = result->body;
  reply.set_cookies = result->Headers("Set-Cookie");
  return reply;
}

}  // namespace

void PageHostTest::SetUpTestSuite() {
  registry_dir_ = std::make_unique<testsupport::TempDir>();
  registry_file_ = registry_dir_->path() + "/registry.ini";
  testsupport::Child reg(KAVRO_PAGEHOST_PATH, {"--regserver", KAVRO_COMPONENT_PATH},
                         {{"KAVRO_REGISTRY", registry_file_}});
  ASSERT_EQ(reg.Wait(std::chrono::seconds(30)), 0) << reg.Stderr();
}

void PageHostTest::TearDownTestSuite() { registry_dir_.reset(); }

void PageHostTest::SetUp() {
  folder_ = std::make_unique<testsupport::TempDir>();
  testsupport::ResetCentralDatabase(testsupport::CurrentBackend(), folder_->path());
  db_ = std::make_unique<stores::Connection>(TestConnectionString());
  StartHost();
}

void PageHostTest::TearDown() {
  StopHost();
  if (db_) db_->Close();
  db_.reset();
  folder_.reset();
}

std::string PageHostTest::TestConnectionString() const {
  if (testsupport::CurrentBackend() == Backend::kPg) {
    return testsupport::CentralConnectionString(Backend::kPg);
  }
  // uid and pwd mean nothing to the SQLite driver; they are there to be kept secret. Timeout
  // lets simultaneous writers wait for each other instead of failing.
  return "Driver={SQLite3};Database=" + folder_->path() +
         "/zumeo;Timeout=30000;uid=sa;pwd=" + kSqlitePassword + ";";
}

void PageHostTest::StartHost(const std::string& movie_conn, const std::string& host_settings,
                             const std::string& application) {
  StopHost();
  movie_conn_ = movie_conn.empty() ? TestConnectionString() : movie_conn;
  const std::string config = folder_->path() + "/pagehost.ini";
  testsupport::WriteFile(config, "[application]\r\nmovie_conn=" + movie_conn_ + "\r\n" +
                                     application + "[pagehost]\r\nthreads=8\r\n" + host_settings);
  host_ = std::make_unique<testsupport::Child>(
      KAVRO_PAGEHOST_PATH, std::vector<std::string>{"--config", config, "--listen", "127.0.0.1:0"},
      std::map<std::string, std::string>{{"KAVRO_REGISTRY", registry_file_}}, folder_->path());
  const std::string needle = "pagehost: listening on 127.0.0.1:";
  ASSERT_TRUE(host_->WaitForStderr(needle, kStartTimeout)) << host_->Stderr();
  std::string err = host_->Stderr();
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (err.find('\n', err.find(needle)) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    err = host_->Stderr();
  }
  port_ = std::stoi(err.substr(err.find(needle) + needle.size()));
  ASSERT_GT(port_, 0);
}

void PageHostTest::StopHost() {
  if (!host_) return;
  host_->Signal(SIGTERM);
  EXPECT_EQ(host_->Wait(std::chrono::seconds(20)), 0) << host_->Stderr();
  ExpectNoSecret(host_->Stdout());
  last_stderr_ = host_->Stderr();
  ExpectNoSecret(last_stderr_);
  host_.reset();
}

Reply PageHostTest::Get(const std::string& target, const std::string& cookies) {
  testsupport::HeaderLines headers;
  if (!cookies.empty()) headers.emplace_back("Cookie", cookies);
  Reply reply = ToReply(testsupport::HttpRequest(port_, "GET", target, headers));
  ExpectNoSecret(reply.body);
  for (const std::string& cookie : reply.set_cookies) ExpectNoSecret(cookie);
  return reply;
}

Reply PageHostTest::Post(const std::string& path, const std::string& form,
                         const std::string& cookies) {
  testsupport::HeaderLines headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  if (!cookies.empty()) headers.emplace_back("Cookie", cookies);
  Reply reply = ToReply(testsupport::HttpRequest(port_, "POST", path, headers, form));
  ExpectNoSecret(reply.body);
  return reply;
}

std::string PageHostTest::RawGet(const std::string& target) {
  testsupport::HttpConnection connection(port_);
  connection.Send("GET " + target + " HTTP/1.0\r\nCookie: " + MemberCookies("alice") + "\r\n\r\n");
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string more = connection.ReadRaw(deadline);
    if (more.empty()) break;
    reply += more;
  }
  ExpectNoSecret(reply);
  return reply;
}

std::string PageHostTest::MemberCookies(const std::string& name, const std::string& password) {
  return "movie_username=" + name + "; movie_passwd=" + password;
}

stores::Connection& PageHostTest::db() { return *db_; }

void PageHostTest::Exec(const std::string& sql, const std::vector<Value>& params) {
  db_->Execute(sql, params);
}

Value PageHostTest::Scalar(const std::string& sql, const std::vector<Value>& params) {
  stores::RowSet rows(*db_, sql, params, stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
  Value value = rows.Eof() ? Value() : rows.Field("v");
  rows.Close();
  return value;
}

long PageHostTest::Count(const std::string& table) {
  return static_cast<long>(Scalar("SELECT COUNT(*) AS v FROM " + table).AsNumber());
}

void PageHostTest::AddServer(int id, const Value& name, const Value& password, const Value& tempurl,
                             const std::string& base) {
  Exec(
      "INSERT INTO serv (id, servername, times, servencryptname, servencryptpwd, tempurl, addr) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {id, "server" + std::to_string(id), Value::DateTime(Now()), name, password, tempurl, base});
}

void PageHostTest::AddAddress(int id, const std::string& filename, int server, const Value& free) {
  Exec("INSERT INTO addr (id, filename, href_id, free) VALUES (?, ?, ?, ?)",
       {id, filename, server, free});
}

void PageHostTest::AddTitle(int id, const Value& price) {
  Exec("INSERT INTO ziliao (id, num1, money1) VALUES (?, ?, ?)", {id, 0, price});
}

void PageHostTest::AddServerWithPaidAndFreeAddress() {
  AddServer(1, "kavro1234567890", "ftpPass1", "1", "ftp://files.example.com:21/films");
  AddAddress(1, "a.rm", 1, 0);
  AddAddress(2, "free.rm", 1, 1);
  AddTitle(1, 10);
}

void PageHostTest::AddMember(const std::string& name, const Value& kind, const Value& balance,
                             const Value& subscription_end, bool online,
                             const std::string& password) {
  Exec(
      "INSERT INTO user_main (username, passwd, u_mox, money_num, overtime) "
      "VALUES (?, ?, ?, ?, ?)",
      {name, password, kind, balance, subscription_end});
  if (online) {
    Exec("INSERT INTO online (name1, lasttime, servid) VALUES (?, ?, ?)",
         {name, Value::DateTime(DaysFromNow(-1)), 0});
  }
}

double PageHostTest::Now() { return platform::LocalNow(); }

double PageHostTest::DaysFromNow(double days) { return Now() + days; }

std::vector<std::string> PageHostTest::Secrets() const {
  std::vector<std::string> secrets{kMemberPassword, kSqlitePassword, kOddPassword,
                                   "madeUp%2BP%2541+w"};
  if (!movie_conn_.empty()) secrets.push_back(movie_conn_);
  if (testsupport::CurrentBackend() == Backend::kPg) secrets.push_back(testsupport::PgPassword());
  return secrets;
}

void PageHostTest::ExpectNoSecret(const std::string& text) const {
  for (const std::string& secret : Secrets()) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "a secret shows in: " << text;
  }
}

}  // namespace kavro_e2e
