#include "rotator/server_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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
      {"infinite number", [] { Number(std::numeric_limits<double>::infinity(), kColumn, false); },
       base::kTypeMismatch, "is not a finite number"},
      {"NaN number", [] { Number(std::nan(""), kColumn, false); }, base::kTypeMismatch,
       "is not a finite number"},
      {"text beyond a double", [] { Number("1e400", kColumn, false); }, base::kTypeMismatch,
       "is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const base::Error error = FailureOf(c.check);
    EXPECT_EQ(error.number(), c.number);
    const std::string text = error.description();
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

// The whole-number columns take whole numbers of 32 bits, whatever kind the database hands them
// out as; anything else fails naming the column, as text in them does.
TEST(ServerValuesTest, AWholeNumberColumnTakesOnlyWholeNumbersOf32Bits) {
  const Column timenum{"FTP server ftp1", "serv_u", "timenum"};
  const struct {
    const char* what;
    base::Value value;
    std::optional<int32_t> whole;  // nullopt: refused
    const char* problem = "";
  } cases[] = {
      {"whole", int16_t{5}, 5},
      {"whole double", 7.0, 7},
      {"whole text", " 12 ", 12},
      {"greatest", 2147483647.0, 2147483647},
      {"least", -2147483648.0, -2147483647 - 1},
      {"a fraction", 0.5, std::nullopt, "is not a whole number"},
      {"a fraction in text", "1.25", std::nullopt, "is not a whole number"},
      {"1e300", 1e300, std::nullopt, "is beyond the whole numbers -2147483648 to 2147483647"},
      {"1e19", 1e19, std::nullopt, "is beyond the whole numbers -2147483648 to 2147483647"},
      {"one beyond", 2147483648.0, std::nullopt,
       "is beyond the whole numbers -2147483648 to 2147483647"},
      {"one below", -2147483649.0, std::nullopt,
       "is beyond the whole numbers -2147483648 to 2147483647"},
      {"infinity", -std::numeric_limits<double>::infinity(), std::nullopt,
       "is not a finite number"},
      {"NaN", std::nan(""), std::nullopt, "is not a finite number"},
      {"text NaN", "NaN", std::nullopt, "is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.whole) {
      const base::Value whole = WholeNumber(c.value, timenum, false);
      EXPECT_EQ(whole.kind(), base::ValueKind::kInt32);
      EXPECT_EQ(whole.AsNumber(), *c.whole);
      continue;
    }
    const base::Error error = FailureOf([&] { WholeNumber(c.value, timenum, false); });
    EXPECT_EQ(error.number(), base::kTypeMismatch);
    EXPECT_EQ(error.description(),
              std::string("FTP server ftp1: column timenum of serv_u in servers.asp ") + c.problem)
        << error.description();
  }
  EXPECT_TRUE(WholeNumber(base::Value::Null(), timenum, true).IsNull());
}

// SpeedLimitDown is shudu x 1024 as the FTP server reads it: within 32 bits, fractions allowed.
TEST(ServerValuesTest, TheSpeedLimitIsShuduTimes1024WithinWhatTheFtpServerReads) {
  EXPECT_EQ(SpeedLimitDown(50, kColumn), 51200);
  EXPECT_EQ(SpeedLimitDown(0.5, kColumn), 512);
  EXPECT_EQ(SpeedLimitDown("2097151", kColumn), 2147482624.0);
  EXPECT_EQ(SpeedLimitDown(-2097152.0, kColumn), -2147483648.0);
  for (const base::Value& beyond :
       {base::Value(2097152.0), base::Value(1e308), base::Value(-2097152.5)}) {
    const base::Error error = FailureOf([&] { SpeedLimitDown(beyond, kColumn); });
    EXPECT_EQ(error.number(), base::kTypeMismatch) << beyond.ToText();
    EXPECT_EQ(error.description(),
              "FTP server ftp1: column shudu of serv_u in servers.asp times 1024 is beyond what "
              "the FTP server reads, -2147483648 to 2147483647");
  }
  const base::Error infinite =
      FailureOf([] { SpeedLimitDown(std::numeric_limits<double>::infinity(), kColumn); });
  EXPECT_EQ(infinite.description(),
            "FTP server ftp1: column shudu of serv_u in servers.asp is not a finite number");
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
