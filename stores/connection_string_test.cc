/*
 * Checks that passwords and other values survive the trip through connection strings, and that no
 * form of a password comes out in messages or database identities. The quoting tests fix what a
 * value looks like once braced. Later tests parse such strings again and feed the passwords found
 * to the scrubber, so a fault in the shared pair splitting can show up in several tests at once.
 * Table-driven tests trace the input string, so a failure names its case.
 */
#include "stores/connection_string.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

TEST(ConnectionString, QuotesValuesThatWouldAddKeys) {
  EXPECT_EQ(QuoteOdbcValue("/opt/kavro/servers.asp"), "/opt/kavro/servers.asp");
  EXPECT_EQ(QuoteOdbcValue("a;b"), "{a;b}");
  // Only the closing brace is doubled: the reader looks for nothing but '}' once inside a braced
  // value, so the inner '{' stands as it is.
  EXPECT_EQ(QuoteOdbcValue("x}y{"), "{x}}y{}");
  EXPECT_EQ(QuoteOdbcValue("\"Zq7"), "{\"Zq7}");
  EXPECT_EQ(QuoteOdbcValue("'Zq7"), "{'Zq7}");
  EXPECT_EQ(QuoteOdbcValue(" Zq7\t"), "{ Zq7\t}");
  // Quote marks matter only as the first character; further in they are plain text, so this value
  // stays bare.
  EXPECT_EQ(QuoteOdbcValue("Zq\"7'"), "Zq\"7'");
}

TEST(ConnectionString, AQuotedPasswordReadsBackAndLeavesThePairsAfterIt) {
  // Each password needs braces for a different reason: an opening quote mark of either kind,
  // blanks at its ends, or a semicolon.
  for (const std::string password : {"\"Zq7", "'Zq7", " Zq7 ", "Zq7;x"}) {
    const std::string s =
        "driver={SQL Server};server=/s;uid=sa;pwd=" + QuoteOdbcValue(password) + ";database=zumeo;";
    EXPECT_EQ(WithoutSecrets("login " + password + " refused", ConnectionSecrets(s)),
              "login *** refused")
        << s;
    // The key after the password is seen only if the braced value ends where it should and does
    // not swallow the rest.
    EXPECT_TRUE(SetsAnyKey(s, {"database"})) << s;
  }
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
    // For a string that is not recognised the function returns before it writes `file`, so there
    // is no path to compare.
    if (c.is_file) {
      EXPECT_EQ(file, c.file);
    }
  }
}

TEST(ConnectionString, FindsThePasswordsWhole) {
  struct Case {
    const char* text;
    std::vector<std::string> secrets;
  };
  // The key ends at the first '=', so "pwd=s3cr=t" yields "s3cr=t". A braced value gives its
  // meaning, then its written form, then the text between the braces if that differs from the
  // meaning: "{a;b}}c}" gives three entries, "{se;cret}" two.
  const Case cases[] = {
      {"driver={SQL Server};server=h;uid=sa;pwd=s3cr=t;database=zumeo;", {"s3cr=t"}},
      {"UID=sa; PWD = abc ;", {"abc"}},
      {"Driver=x;Password=p1;", {"p1"}},
      {"Driver=x;PWD={a;b}}c};", {"a;b}c", "{a;b}}c}", "a;b}}c"}},
      {"Driver=x;pwd={se;cret};", {"se;cret", "{se;cret}"}},
      {"Driver=x;pwd=\"se;cret\";uid=sa", {"se;cret", "\"se;cret\""}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=j3t;",
       {"j3t"}},
      {"Driver=x;pwd=;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConnectionSecrets(c.text), c.secrets);
  }
}

TEST(ConnectionString, NoPieceOfAPasswordIsLeftInAMessage) {
  // Each form of the password is blotted out; the longer one first, so that a form holding
  // another (the braced one holds the bare one) is not cut in two by it.
  struct Case {
    const char* connection_string;
    const char* message;
    const char* scrubbed;
  };
  const Case cases[] = {
      {"Driver=x;PWD={a}}};", "login {a}}} refused, a} and a}} too",
       "login *** refused, *** and *** too"},
      {"Driver=x;pwd={se;cr}}et};", "for {se;cr}}et}, se;cr}et and se;cr}}et",
       "for ***, *** and ***"},
      {"Driver=x;pwd=\"se;cret\";", "pwd=\"se;cret\" given", "pwd=*** given"},
      {"uid=sa;pwd=abc;", "abcabc", "******"},
      {"uid=sa;pwd=*;", "x*y", "x***y"},  // the mark itself holds the password
      {"uid=sa;pwd=;", "nothing to hide", "nothing to hide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection_string);
    // The search resumes after each "***" it writes; with "*" as the password it would otherwise
    // find its own mark again and never end.
    EXPECT_EQ(WithoutSecrets(c.message, ConnectionSecrets(c.connection_string)), c.scrubbed);
  }
}

TEST(ConnectionString, SeesWhichKeysAreSet) {
  const std::string s = "Driver={SQL Server};Server=/tmp;UseServerSidePrepare=1;pwd={a;C8=1};";
  // The first key alone makes this true, as the C8 here lies inside the braced password.
  EXPECT_TRUE(SetsAnyKey(s, {"useserversideprepare", "c8"}));
  EXPECT_TRUE(SetsAnyKey("driver=x; C8 = ;", {"useserversideprepare", "c8"}));
  // Inside a braced value it is no key.
  EXPECT_FALSE(SetsAnyKey("driver=x;pwd={a;C8=1};", {"useserversideprepare", "c8"}));
  EXPECT_FALSE(SetsAnyKey("driver=x;", {}));
}

TEST(ConnectionString, TheDatabaseIdentityHoldsNoPassword) {
  const std::string a = "driver={SQL Server};server=/run/pg;uid=sa;pwd=Zq7-one;database=zumeo;";
  const std::string b = "Driver={SQL Server};SERVER=/run/pg;uid=sa;PWD={Zq7;two};database=zumeo";
  // The strings differ in key case, password and final semicolon, none of which reaches the
  // identity.
  EXPECT_EQ(DatabaseIdentity(a), DatabaseIdentity(b));
  EXPECT_EQ(DatabaseIdentity(a).find("Zq7"), std::string::npos);
  EXPECT_NE(DatabaseIdentity(a),
            DatabaseIdentity("driver={SQL Server};server=/run/pg;uid=sa;database=other;"));
  EXPECT_NE(DatabaseIdentity(a),
            DatabaseIdentity("driver={SQL Server};server=/run/pg2;uid=sa;database=zumeo;"));
  // A value cannot pass for two pairs.
  EXPECT_NE(DatabaseIdentity("server={a;database=b};"), DatabaseIdentity("server=a;database=b;"));
}

}  // namespace
}  // namespace stores
