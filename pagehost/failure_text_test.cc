/*
 * Compares cleaned descriptions with the exact text expected, both for the log, where secrets are
 * replaced, and for the visitor, where names and paths are shortened.
 */
#include "pagehost/failure_text.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

TEST(WithoutSecrets, BlotsOutEveryFormOfThePassword) {
  // The password contains ";" and "}", so in the string it stands in braces with the "}" doubled.
  // The message carries it in plain form, inside the whole string, and in braces; all three must
  // vanish.
  const std::string conn = "driver={SQL Server};server=/s;uid=sa;pwd={se;cr}}et};database=zumeo;";
  // The value "example" has no "=", so it is not taken for a secret and stays in the message.
  const Variables application = {{"movie_conn", conn}, {"site", "example"}};
  EXPECT_EQ(WithoutSecrets("login se;cr}et failed for " + conn + " and {se;cr}}et} example",
                           ApplicationSecrets(application)),
            "login *** failed for *** and *** example");
  // The quotes disappear together with the password, so the quoted form must be replaced as a
  // whole.
  EXPECT_EQ(WithoutSecrets("pwd=\"se;cret\" given",
                           ApplicationSecrets({{"c", "driver=x;pwd=\"se;cret\";"}})),
            "pwd=*** given");
}

TEST(WithoutConnectionDetails, LeavesTheNumberOfThingsNotTheirNames) {
  struct Case {
    const char* description;
    const char* shown;
  };
  // The constraint case loses its tail from "DETAIL:" on and then the "; " left at the end. The
  // apostrophe in "can't" follows a letter and opens no quote, whereas the one before db.example
  // follows a blank and does.
  const Case cases[] = {
      {"cannot connect to the database: [08001] [unixODBC]connection to server on socket "
       "\"/tmp/kv/.s.PGSQL.5432\" failed: FATAL: password authentication failed for user \"sa\"",
       "cannot connect to the database: [08001] [unixODBC]connection to server on socket ... "
       "failed: FATAL: password authentication failed for user ..."},
      {"[23502] ERROR: null value in column \"vhour\" of relation \"log\" violates not-null "
       "constraint; DETAIL: Failing row contains (7, alice, 192.0.2.7)",
       "[23502] ERROR: null value in column ... of relation ... violates not-null constraint"},
      {"[HY000] unable to open database file /var/lib/kavro/zumeo",
       "[HY000] unable to open database file ..."},
      {"could not translate host name 'db.example' to address",
       "could not translate host "
       "name ... to address"},
      {"ActiveX component can't create object (0x80004005)",
       "ActiveX component can't create object (0x80004005)"},
      {"Either BOF or EOF is True, or the current record has been deleted",
       "Either BOF or EOF is True, or the current record has been deleted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutConnectionDetails(c.description), c.shown);
  }
}

}  // namespace
}  // namespace pagehost
