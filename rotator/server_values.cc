#include "rotator/server_values.h"

#include <cmath>
#include <cstdint>

#include "base/datetime.h"
#include "base/error.h"

namespace rotator {

namespace {

// Because this never returns, OptionalDateTime can end in a call to it with no return value.
[[noreturn]] void Fail(long number, const Column& column, const std::string& problem) {
  throw base::Error(number, Describe(column) + " " + problem);
}

// Any table but serv counts as part of the catalogue, so Describe adds the servers.asp suffix for
// it.
bool IsCatalogueTable(const std::string& table) { return table != "serv"; }

std::string RangeText() { return "-2147483648 to 2147483647"; }

bool InWholeRange(double v) { return v >= kLeastWholeNumber && v <= kGreatestWholeNumber; }

}  // namespace

std::string ServerLabel(bool streaming, const base::Value& name) {
  return std::string(streaming ? "streaming server " : "FTP server ") + name.ToText();
}

std::string Describe(const Column& column) {
  return column.server + ": column " + column.name + " of " + column.table +
         (IsCatalogueTable(column.table) ? " in servers.asp" : "");
}

std::string RequiredText(const base::Value& value, const Column& column) {
  if (value.IsNull()) Fail(base::kInvalidUseOfNull, column, "is Null");
  return value.ToText();
}

std::string LineText(const base::Value& value, const Column& column) {
  std::string text = value.ToText();
  if (text.find_first_of("\r\n") != std::string::npos) {
    Fail(base::kInvalidSetting, column, "holds a line break");
  }
  return text;
}

std::string Folder(const base::Value& value, const Column& column) {
  std::string text = value.ToText();
  // Null also reads as empty text, so IsNull here only picks the wording.
  if (text.empty()) Fail(base::kBadFileName, column, value.IsNull() ? "is Null" : "is empty");
  return text;
}

std::string FileName(const base::Value& value, const Column& column) {
  std::string text = value.ToText();
  if (text.empty()) Fail(base::kBadFileName, column, value.IsNull() ? "is Null" : "is empty");
  if (text == "." || text == "..") {
    Fail(base::kBadFileName, column, "is \".\" or \"..\", not the name of a file");
  }
  // The explicit length 3 keeps the NUL in the set; without it the string would end before the
  // NUL. "a/b" fails here, while "a..b" passes.
  if (text.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    Fail(base::kBadFileName, column, "holds a \"/\", \"\\\" or NUL, which no file name may hold");
  }
  return text;
}

base::Value Number(const base::Value& value, const Column& column, bool null_allowed) {
  if (value.IsNull()) {
    if (null_allowed) return value;
    Fail(base::kInvalidUseOfNull, column, "is Null");
  }
  const bool text = value.kind() == base::ValueKind::kText;
  if (value.kind() == base::ValueKind::kDateTime ||
      (text && !base::NumberFromText(value.text_value()))) {
    Fail(base::kTypeMismatch, column, "is not a number");
  }
  // A double column hands out what the database holds, infinities and NaN among them (SQLite
  // reads "inf" as one); none of them is a value for a server's file.
  if (value.kind() == base::ValueKind::kDouble && !std::isfinite(value.double_value())) {
    Fail(base::kTypeMismatch, column, "is not a finite number");
  }
  return value;
}

base::Value WholeNumber(const base::Value& value, const Column& column, bool null_allowed) {
  base::Value number = Number(value, column, null_allowed);
  if (number.IsNull()) return number;
  const double v = number.AsNumber();
  if (v != std::trunc(v)) Fail(base::kTypeMismatch, column, "is not a whole number");
  if (!InWholeRange(v)) {
    Fail(base::kTypeMismatch, column, "is beyond the whole numbers " + RangeText());
  }
  return base::Value(static_cast<int32_t>(v));
}

double SpeedLimitDown(const base::Value& shudu, const Column& column) {
  // Taken through its decimal text, as the value is written.
  const double limit = base::Value(Number(shudu, column, false).AsText()).AsNumber() * 1024;
  if (!InWholeRange(limit)) {
    Fail(base::kTypeMismatch, column,
         "times 1024 is beyond what the FTP server reads, " + RangeText());
  }
  return limit;
}

std::optional<double> OptionalDateTime(const base::Value& value, const Column& column) {
  switch (value.kind()) {
    case base::ValueKind::kNull:
      return std::nullopt;
    case base::ValueKind::kDateTime:
      return value.double_value();
    case base::ValueKind::kText:
      if (const std::optional<double> serial = base::DateTimeFromText(value.text_value())) {
        return serial;
      }
      break;
    default:
      if (value.IsNumeric()) return value.AsNumber();  // a serial, as a date-time is held
      break;
  }
  Fail(base::kTypeMismatch, column, "is not a date-time");
}

}  // namespace rotator
