/*
 * Runs the checks that turn raw values of a server's row into text, numbers, date-times, folders
 * and file names. Refused values go through one table: each call runs inside FailureOf, and the
 * error it throws is tested for its number, its wording and the absence of the value. Accepted
 * values are compared directly with what the call returns. The last test covers the wording that
 * names a server and a column.
 */
#include "rotator/server_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/datetime.h"
#include "base/error.h"

namespace rotator {
namespace {

// Server label, table and column, in that order; the refusal test expects them back as "FTP server
// ftp1: column shudu of serv_u".
const Column kColumn{"FTP server ftp1", "serv_u", "shudu"};

// The error of `check`, or number 0 when it passed.
base::Error FailureOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const base::Error& error) {
    return error;
  }
  // An accepted value gives an empty description, which cannot begin with the expected prefix, so
  // a check that wrongly passes still fails its case.
  return base::Error(0, "");
}

TEST(ServerValuesTest, RefusedValuesNameTheServerAndTheColumnNeverTheValue) {
  // Built into refused texts so that a leak shows; the lambdas take it by reference and run before
  // it goes out of scope.
  const std::string kSecretish = "zz-value-zz";
  struct Case {
    const char* what;
    std::function<void()> check;
    long number;
    const char* problem;
  } cases[] = {
      {"Null text", [] { RequiredText(base::Value::Null(), kColumn); }, base::kInvalidUseOfNull,
       "is Null"},
      {"line break", [&] { LineText(kSecretish + "\r\nx", kColumn); }, base::kInvalidSetting,
       "holds a line break"},
      {"lone LF", [&] { LineText(kSecretish + "\n", kColumn); }, base::kInvalidSetting,
       "holds a line break"},
      {"Null folder", [] { Folder(base::Value::Null(), kColumn); }, base::kBadFileName, "is Null"},
      {"empty folder", [] { Folder("", kColumn); }, base::kBadFileName, "is empty"},
      {"empty name", [] { FileName("", kColumn); }, base::kBadFileName, "is empty"},
      {"Null name", [] { FileName(base::Value::Null(), kColumn); }, base::kBadFileName, "is Null"},
      {"dot", [] { FileName(".", kColumn); }, base::kBadFileName, "not the name of a file"},
      {"dot dot", [] { FileName("..", kColumn); }, base::kBadFileName, "not the name of a file"},
      {"climbs out", [&] { FileName("../../" + kSecretish, kColumn); }, base::kBadFileName,
       "holds a \"/\""},
      {"backslash", [&] { FileName("a\\" + kSecretish, kColumn); }, base::kBadFileName,
       "holds a \"/\""},
      {"NUL", [&] { FileName(kSecretish + std::string(1, '\0') + "x", kColumn); },
       base::kBadFileName, "holds a \"/\""},
      {"text number", [&] { Number(kSecretish, kColumn, true); }, base::kTypeMismatch,
       "is not a number"},
      {"empty text number", [] { Number("", kColumn, true); }, base::kTypeMismatch,
       "is not a number"},
      {"Null number", [] { Number(base::Value::Null(), kColumn, false); }, base::kInvalidUseOfNull,
       "is Null"},
      {"date-time number", [] { Number(base::Value::DateTime(1), kColumn, false); },
       base::kTypeMismatch, "is not a number"},
      {"text date-time", [&] { OptionalDateTime(kSecretish, kColumn); }, base::kTypeMismatch,
       "is not a date-time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const base::Error error = FailureOf(c.check);
    EXPECT_EQ(error.number(), c.number);
    const std::string text = error.description();
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the prefix.
    EXPECT_EQ(text.rfind("FTP server ftp1: column shudu of serv_u in servers.asp ", 0), 0u) << text;
    EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    EXPECT_EQ(text.find("zz-value-zz"), std::string::npos) << text;
  }
}

TEST(ServerValuesTest, UsableValuesPass) {
  EXPECT_EQ(RequiredText(50, kColumn), "50");
  EXPECT_EQ(LineText(base::Value::Null(), kColumn), "");
  EXPECT_EQ(Folder("/srv/real", kColumn), "/srv/real");
  EXPECT_EQ(FileName("member.01", kColumn), "member.01");
  // One or two dots alone are refused; three are an ordinary name.
  EXPECT_EQ(FileName("...", kColumn), "...");
  // The true lets Null through, but the refusal table shows that an empty text is still refused
  // with it.
  EXPECT_TRUE(Number(base::Value::Null(), kColumn, true).IsNull());
  EXPECT_EQ(Number(" 12.5 ", kColumn, false).AsNumber(), 12.5);
  EXPECT_EQ(Number(int16_t{3}, kColumn, false).AsNumber(), 3);
  EXPECT_FALSE(OptionalDateTime(base::Value::Null(), kColumn));
  const double serial = base::SerialFromParts({2004, 10, 28, 14, 35, 50});
  EXPECT_EQ(OptionalDateTime(base::Value::DateTime(serial), kColumn), serial);
  EXPECT_EQ(OptionalDateTime("2004-10-28 14:35:50", kColumn), serial);
}

TEST(ServerValuesTest, TheCentralTableIsNotPlacedInTheCatalogue) {
  // The whole text is compared, so nothing may follow serv, whereas serv_u above is followed by
  // "in servers.asp".
  EXPECT_EQ(Describe({"streaming server real1", "serv", "times"}),
            "streaming server real1: column times of serv");
  EXPECT_EQ(ServerLabel(true, "real1"), "streaming server real1");
  EXPECT_EQ(ServerLabel(false, "ftp1"), "FTP server ftp1");
}

}  // namespace
}  // namespace rotator
