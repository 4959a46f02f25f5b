// The table of page_table.h through the Linux page host: the replies in normal form, which
// kavrosp.dll under Wine must give byte for byte as well (tests/aspstand/aspstand_test.cc).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/component/page_host_fixture.h"
#include "tests/component/page_table.h"

namespace kavro_e2e {
namespace {

// "%XX" as its byte, "+" as a blank: a Set-Cookie value as the site's pages read it back.
std::string Decoded(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::string NormalFormOf(const Reply& reply) {
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const std::string& header : reply.set_cookies) {
    const size_t equals = header.find('=');
    const size_t end = header.find(';');
    cookies.emplace_back(header.substr(0, equals),
                         Decoded(header.substr(equals + 1, end - equals - 1)));
  }
  if (reply.status == 500) {
    // "error <number>: <description>"
    return page_table::NormalForm("", "", cookies, std::stol(reply.body.substr(6)));
  }
  const bool html = reply.content_type.rfind("text/html", 0) == 0;
  return page_table::NormalForm(html ? reply.body : "", html ? "" : reply.body, cookies, 0);
}

const char* PagePath(const std::string& operation) {
  if (operation == "realplay") return "/realplay.asp";
  if (operation == "mediaplay") return "/mediaplay.asp";
  return "/download";
}

class SameRepliesTest : public PageHostTest {};

TEST_F(SameRepliesTest, TheTableOfRequestsGivesTheExpectedReplies) {
  page_table::AddRows(
      [this](const std::string& sql, const std::vector<base::Value>& params) { Exec(sql, params); },
      Now());
  for (const page_table::PageCase& c : page_table::Cases()) {
    SCOPED_TRACE(c.name);
    const Reply reply = Get(std::string(PagePath(c.operation)) + "?" + c.query, c.cookies);
    EXPECT_EQ(NormalFormOf(reply), c.expected);
  }
  for (const auto& [sql, expected] : page_table::RowsAfter()) {
    EXPECT_EQ(Scalar(sql).ToText(), expected) << sql;
  }
}

}  // namespace
}  // namespace kavro_e2e
