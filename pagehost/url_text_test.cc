/*
 * Runs tables of inputs through the encoder and decoder, checks that decoding undoes encoding, and
 * compares parsed pairs as whole vectors, so that order and repeats count.
 */
#include "pagehost/url_text.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

TEST(EncodeCookieValue, KeepsOnlyLettersAndDigits) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"95", "95"},
      {"4.5", "4%2E5"},
      {"-5", "%2D5"},
      {"a b", "a+b"},
      {"x_y~z", "x%5Fy%7Ez"},
      {"\xE5\xBC\xA0", "%E5%BC%A0"},  // bytes of the reply code page, upper-case hex
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeCookieValue(c.in), c.out) << c.in;
}

// Lower-case hex digits decode too. A percent sign without two hex digits after it comes out
// unchanged, and the characters that follow it are then read as usual.
TEST(DecodeUrlText, DecodesPlusAndEscapesAndLeavesBrokenEscapes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a+b%2Ec", "a b.c"}, {"%e5%BC%a0", "\xE5\xBC\xA0"},
      {"100%", "100%"},     {"%4", "%4"},
      {"%zz1", "%zz1"},     {"%2", "%2"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUrlText(c.in), c.out) << c.in;
}

TEST(DecodeUrlText, UndoesEncodeCookieValue) {
  // Includes a percent sign and a plus, which would be misread if the encoder let them through.
  const std::string text = "a b.c-d\xE5\xBC\xA0%+";
  EXPECT_EQ(DecodeUrlText(EncodeCookieValue(text)), text);
}

TEST(ParseUrlEncoded, SplitsInOrderAndDecodes) {
  // Covers an empty part, an escaped digit, a name without a value, a second equals sign and a
  // repeated name.
  const NameValues pairs = ParseUrlEncoded("id=12&&id1=%33&flag&x=1=2&id=+7");
  const NameValues expected = {
      {"id", "12"}, {"id1", "3"}, {"flag", ""}, {"x", "1=2"}, {"id", " 7"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_TRUE(ParseUrlEncoded("").empty());
}

TEST(ParseCookieHeader, TrimsAndDecodesValues) {
  const NameValues pairs =
      ParseCookieHeader("movie_username=%E5%BC%A0 ;  movie_passwd=p+w%3D1; lone");
  const NameValues expected = {
      {"movie_username", "\xE5\xBC\xA0"}, {"movie_passwd", "p w=1"}, {"lone", ""}};
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace pagehost
