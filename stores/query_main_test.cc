// storequery run as an operator runs it: on the catalogue file, with a SELECT in any spelling.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "stores/connection.h"
#include "tests/support/process.h"
#include "tests/support/test_env.h"

namespace {

// A password the test makes up; it must never come back in the program's output.
constexpr const char* kMadeUpPassword = "Zq7-catalogue-pw";

// Text with its lines ended by LF: a program's text output ends them with CR LF on Windows.
std::string Lines(std::string text) {
  // Erases only the CR of each pair, so "a\r\nb" becomes "a\nb" and a CR standing alone stays.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The status starts at -1, so an Outcome that was never filled in cannot pass for the success
// status 0.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class StoreQuery : public testing::Test {
 protected:
  // The two rows differ where the cases need it: only real1 has selectnum 1, and only real2 has a
  // NULL lepath for coalesce to replace.
  void SetUp() override {
    testsupport::CreateCatalogue(path_);
    stores::Connection setup(testsupport::SqliteConnectionString(path_));
    setup.Execute(
        "INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES "
        "('real1', '/srv/real1', 1, 'films'), ('real2', '/srv/real2', 0, NULL)");
  }

  // Runs the real program in a process of its own. The connection string, password included,
  // travels in the child's environment, since storequery does not take it as an argument.
  Outcome Query(const std::vector<std::string>& args) {
    const std::string catalogue =
        "Data Source=" + path_ +
        ";Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=" + kMadeUpPassword + ";";
    testsupport::Child child(KAVRO_PROGRAM_STOREQUERY, args, {{"KAVRO_CONNECTION", catalogue}});
    Outcome run;
    run.status = child.Wait(std::chrono::seconds(30));
    run.out = Lines(child.Stdout());
    run.err = Lines(child.Stderr());
    return run;
  }

  // Declared before path_, whose initializer uses it: members are initialized in the order of
  // declaration.
  testsupport::TempDir dir_;
  std::string path_ = dir_.path() + "/servers.asp";
};

TEST_F(StoreQuery, PrintsTheColumnsTheSelectListNames) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  // The third case mixes letter case, a line break, aliases and a comma inside a literal:
  // splitting the select list at every comma would break 'none, yet' in two. The last matches no
  // row, which is a success with empty output, not an error.
  const Case cases[] = {
      {{"SELECT servname, servdizhi FROM realserv"},
       "servname=real1  servdizhi=/srv/real1\nservname=real2  servdizhi=/srv/real2\n"},
      {{"select servname from realserv where selectnum = ?", "1"}, "servname=real1\n"},
      {{"Select r.servname AS name, coalesce(lepath, 'none, yet') AS path\nFrom realserv r "
        "Order By servname"},
       "name=real1  path=films\nname=real2  path=none, yet\n"},
      {{"select servname from realserv where servname = ?", "nobody"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome run = Query(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(StoreQuery, AFailureIsOneErrorLineWithoutThePassword) {
  const Outcome run = Query({"select nosuchcolumn from realserv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(run.err.rfind("storequery: error ", 0), 0u) << run.err;
  // The first line feed must also be the last character: one line, and it is ended.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.err.find(kMadeUpPassword), std::string::npos) << run.err;
}

}  // namespace
