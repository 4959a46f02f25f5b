#include "stores/connection_string.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

TEST(ConnectionString, QuotesValuesThatWouldAddKeys) {
  EXPECT_EQ(QuoteOdbcValue("/opt/kavro/servers.asp"), "/opt/kavro/servers.asp");
  EXPECT_EQ(QuoteOdbcValue("a;b"), "{a;b}");
  EXPECT_EQ(QuoteOdbcValue("x}y{"), "{x}}y{}");
}

TEST(ConnectionString, RecognisesTheFileDatabaseString) {
  struct Case {
    const char* text;
    bool is_file;
    const char* file;
  };
  const Case cases[] = {
      {"Data Source=/opt/kavro/servers.asp;Provider=Microsoft.Jet.OLEDB.4.0;", true,
       "/opt/kavro/servers.asp"},
      {"provider=microsoft.jet.oledb.4.0;DATA SOURCE = /tmp/a b/servers.asp ;", true,
       "/tmp/a b/servers.asp"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/tmp/x;y/servers.asp\";User ID=;", true,
       "/tmp/x;y/servers.asp"},
      {"driver={SQL Server};server=/tmp;uid=sa;pwd=x;database=zumeo;", false, ""},
      {"Data Source=/tmp/servers.asp;", false, ""},
      {"Provider=Microsoft.Jet.OLEDB.4.0;", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string file = "unchanged";
    EXPECT_EQ(IsFileDatabaseString(c.text, &file), c.is_file);
    if (c.is_file) {
      EXPECT_EQ(file, c.file);
    }
  }
}

TEST(ConnectionString, FindsThePasswords) {
  EXPECT_EQ(ConnectionSecrets("driver={SQL Server};server=h;uid=sa;pwd=s3cr=t;database=zumeo;"),
            std::vector<std::string>{"s3cr=t"});
  EXPECT_EQ(ConnectionSecrets("Driver=x;PWD={a;b}}c};"), std::vector<std::string>{"a;b}c"});
  EXPECT_EQ(ConnectionSecrets("Driver=x;Password=p1;"), std::vector<std::string>{"p1"});
  EXPECT_TRUE(ConnectionSecrets("Driver=x;pwd=;").empty());
}

}  // namespace
}  // namespace stores
