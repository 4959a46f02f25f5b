#include "rotator/server_values.h"

#include "base/datetime.h"
#include "base/error.h"

namespace rotator {

namespace {

[[noreturn]] void Fail(long number, const Column& column, const std::string& problem) {
  throw base::Error(number, Describe(column) + " " + problem);
}

bool IsCatalogueTable(const std::string& table) { return table != "serv"; }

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
  if (text.empty()) Fail(base::kBadFileName, column, value.IsNull() ? "is Null" : "is empty");
  return text;
}

std::string FileName(const base::Value& value, const Column& column) {
  std::string text = value.ToText();
  if (text.empty()) Fail(base::kBadFileName, column, value.IsNull() ? "is Null" : "is empty");
  if (text == "." || text == "..") {
    Fail(base::kBadFileName, column, "is \".\" or \"..\", not the name of a file");
  }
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
  return value;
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
