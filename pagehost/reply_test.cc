/*
 * Checks how a page's output and result are turned into a reply, and how a failure is worded. The
 * page tests vary three things: whether anything was written, whether the response was ended, and
 * which code page the bytes leave in.
 */
#include "pagehost/reply.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

TEST(PageReply, ResultAloneIsPlainText) {
  const HttpReply reply = PageReply({}, "ftp://u:p@host/films/a.rm", "UTF-8");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "text/plain; charset=UTF-8");
  EXPECT_EQ(reply.body, "ftp://u:p@host/films/a.rm");
  EXPECT_TRUE(reply.set_cookies.empty());
}

TEST(PageReply, WrittenOutputGoesOutAsWrittenAndEndDropsTheResult) {
  PageOutput output;
  output.written = "<script language='javascript'>\r</script>\r";
  output.ended = true;
  const HttpReply ended = PageReply(output, "ignored", "UTF-8");
  EXPECT_EQ(ended.content_type, "text/html; charset=UTF-8");
  EXPECT_EQ(ended.body, output.written);

  // The same output without the end flag: the result now follows the written text.
  output.ended = false;
  EXPECT_EQ(PageReply(output, "tail", "UTF-8").body, output.written + "tail");

  // Ending the response without a write still selects text/html with an empty body; with the flag
  // off, the same output would be answered as text/plain.
  PageOutput only_ended;
  only_ended.ended = true;
  const HttpReply empty = PageReply(only_ended, "", "UTF-8");
  EXPECT_EQ(empty.content_type, "text/html; charset=UTF-8");
  EXPECT_EQ(empty.body, "");
}

TEST(PageReply, CookiesArePercentEncodedInTheCodePage) {
  PageOutput output;
  // The second value is one character, three bytes in UTF-8 and two in CP936, so the two replies
  // below must differ. The first shows that a dot is escaped too: 4.5 becomes 4%2E5.
  output.cookies = {{"movie_usermoney", "4.5"}, {"name", "\xE5\xBC\xA0"}};
  const HttpReply utf8 = PageReply(output, "x", "UTF-8");
  ASSERT_EQ(utf8.set_cookies.size(), 2u);
  EXPECT_EQ(utf8.set_cookies[0], "movie_usermoney=4%2E5; path=/");
  EXPECT_EQ(utf8.set_cookies[1], "name=%E5%BC%A0; path=/");
  const HttpReply gbk = PageReply(output, "\xE5\xBC\xA0", "CP936");
  // Conversion comes before percent-encoding: E5 BC A0 becomes D5 C5, and those two bytes are then
  // escaped. The other order would give the UTF-8 escapes in every code page.
  EXPECT_EQ(gbk.set_cookies[1], "name=%D5%C5; path=/");
  EXPECT_EQ(gbk.body, "\xD5\xC5");
  EXPECT_EQ(gbk.content_type, "text/plain; charset=CP936");
}

TEST(FailureReply, NumberDescriptionAndRequest) {
  const HttpReply reply = FailureReply(base::Error(3021, "no current row"), "5e1f-12", "UTF-8");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.content_type, "text/plain; charset=UTF-8");
  EXPECT_EQ(reply.body, "error 3021: no current row (request 5e1f-12)");
}

}  // namespace
}  // namespace pagehost
