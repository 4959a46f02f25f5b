/*
 * Compares whole lines from AccessLine, so that an extra field, a lost blank or an unescaped byte
 * fails the test. NewRequestId is checked only for what holds in any run, as its first part is
 * random.
 */
#include "pagehost/request_log.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

TEST(AccessLine, ShowsThePageAndOnlyIdAndId1) {
  struct Case {
    const char* target;
    const char* shown;
  };
  // Query values are decoded and then escaped again: %0D%0A becomes CR LF and returns as %0D%0A,
  // while %20 stays escaped because blanks are not kept there. The path is not decoded, so in
  // "/a%0Ab\nc" the percent sign itself becomes %25 and the raw newline %0A.
  const Case cases[] = {
      {"/download?id=7&id1=3&secret=x", "/download 200 12 ms 192.0.2.7 id=7 id1=3"},
      {"/download?movie_passwd=pw&id1=3", "/download 200 12 ms 192.0.2.7 id1=3"},
      {"/download?id=%0D%0Apagehost:%20forged",
       "/download 200 12 ms 192.0.2.7 id=%0D%0Apagehost:%20forged"},
      {"/a%0Ab\nc", "/a%250Ab%0Ac 200 12 ms 192.0.2.7"},
      {"/realplay.asp", "/realplay.asp 200 12 ms 192.0.2.7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessLine("r-1", "GET", c.target, 200, 12, "192.0.2.7"),
              std::string("pagehost: r-1 GET ") + c.shown);
  }
}

TEST(AccessLine, SaysHowARequestWithoutReplyEnded) {
  EXPECT_EQ(AccessLine("r-1", "POST", "/download?id=7", 0, 30000, "192.0.2.7", "deadline"),
            "pagehost: r-1 POST /download 0 30000 ms 192.0.2.7 id=7 (deadline)");
}

// What the page told of itself ends the line, its blanks kept and nothing else of it able to add
// a line.
TEST(AccessLine, EndsWithWhatThePageTold) {
  // The empty argument before the page's text is `end`; left empty, it adds no parentheses.
  EXPECT_EQ(AccessLine("r-1", "GET", "/download?id=7&id1=3", 200, 12, "192.0.2.7", "",
                       " outcome=handed-out points=5"),
            "pagehost: r-1 GET /download 200 12 ms 192.0.2.7 id=7 id1=3 outcome=handed-out "
            "points=5");
  // The blank survives but the newline becomes %0A, so the forged text stays on the page's own
  // line.
  EXPECT_EQ(AccessLine("r-1", "GET", "/download", 200, 12, "192.0.2.7", "",
                       " outcome=x\npagehost: forged"),
            "pagehost: r-1 GET /download 200 12 ms 192.0.2.7 outcome=x%0Apagehost: forged");
}

TEST(NewRequestId, UniqueWithinTheRun) {
  const std::string a = NewRequestId();
  const std::string b = NewRequestId();
  EXPECT_NE(a, b);
  // Nine characters cover the eight hex digits of the run and the dash; only the sequence after
  // them may differ.
  EXPECT_EQ(a.substr(0, 9), b.substr(0, 9));
}

}  // namespace
}  // namespace pagehost
