#include "pagehost/framing.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace pagehost {
namespace {

bool IsTokenChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return IsTokenChar(static_cast<unsigned char>(c));
  });
}

// A control byte other than a tab: a CR alone ends a line for some parsers and not for others.
bool HasControl(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// Bytes over 127 pass: old browsers send a query in the page's code page without escaping it.
bool IsTarget(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

struct Field {
  int count = 0;
  std::string joined;  // the values, joined by ", " in order
};

Field FieldOf(const HeaderLines& headers, std::string_view name) {
  Field field;
  for (const auto& [key, value] : headers) {
    if (!base::EqualNoCase(key, name)) continue;
    if (field.count++ > 0) field.joined += ", ";
    field.joined += value;
  }
  return field;
}

bool IsDecimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The refusal for a Transfer-Encoding of `codings` ("gzip, chunked"): chunked must come last, and
// is the one coding the host can undo.
int TransferCodingRefusal(std::string_view codings) {
  bool any = false;
  bool other = false;
  std::string_view last;
  for (size_t pos = 0; pos <= codings.size();) {
    size_t comma = codings.find(',', pos);
    if (comma == std::string_view::npos) comma = codings.size();
    const std::string_view coding = base::Trim(codings.substr(pos, comma - pos));
    pos = comma + 1;
    if (coding.empty()) continue;
    if (any && base::EqualNoCase(last, "chunked")) return 400;  // chunked twice, or not last
    any = true;
    last = coding;
    if (!base::EqualNoCase(coding, "chunked")) other = true;
  }
  if (!any || !base::EqualNoCase(last, "chunked")) return 400;
  return other ? 501 : 0;
}

}  // namespace

int FramingRefusal(const RawRequest& raw, bool line_whole) {
  if (!line_whole || !IsTarget(raw.target)) return 400;
  for (const auto& [name, value] : raw.headers) {
    if (!IsToken(name) || HasControl(value)) return 400;
  }
  const bool http11 = raw.version == "HTTP/1.1";
  const Field host = FieldOf(raw.headers, "Host");
  if (host.count > 1 || (http11 && host.count == 0)) return 400;
  const Field length = FieldOf(raw.headers, "Content-Length");
  if (length.count > 1 || (length.count == 1 && !IsDecimal(base::Trim(length.joined)))) {
    return 400;
  }
  const Field coding = FieldOf(raw.headers, "Transfer-Encoding");
  if (coding.count > 0) {
    if (length.count > 0 || !http11) return 400;
    return TransferCodingRefusal(coding.joined);
  }
  return 0;
}

}  // namespace pagehost
