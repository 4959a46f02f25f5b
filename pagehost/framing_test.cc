/*
 * Feeds request heads to FramingRefusal and compares the status it returns: 0 where it finds no
 * ground to refuse, 400 where the head is malformed or could be framed in two ways, 501 for a
 * coding ahead of chunked. Head builds the request of each row and one loop runs the table. No
 * server or socket takes part, so whether the request line was whole is passed in as a flag.
 */
#include "pagehost/framing.h"

#include <gtest/gtest.h>

namespace pagehost {
namespace {

// Method and default target are acceptable, so a refusal comes from what the row itself sets. Body
// and addresses keep their defaults.
RawRequest Head(const std::string& version, HeaderLines headers,
                const std::string& target = "/download?id=1&id1=2") {
  RawRequest raw;
  raw.method = "POST";
  raw.target = target;
  raw.version = version;
  raw.headers = std::move(headers);
  return raw;
}

TEST(FramingRefusal, RefusesEveryHeadThatFramesTwoWays) {
  const std::string v11 = "HTTP/1.1";
  struct Case {
    const char* label;
    RawRequest raw;
    // False in one row only, whose head is otherwise acceptable: its 400 can come from nothing but
    // this flag.
    bool line_whole;
    int status;
  };
  // Near-identical rows mark the borders: "gzip, chunked" ends in chunked and gets 501, while
  // "chunked, gzip" gets 400. Two lengths are refused even when both say 5, and a second Host even
  // in HTTP/1.0, which may go without one.
  const Case cases[] = {
      {"plain", Head(v11, {{"Host", "x"}, {"Content-Length", "5"}}), true, 0},
      {"chunked", Head(v11, {{"Host", "x"}, {"Transfer-Encoding", "Chunked"}}), true, 0},
      {"HTTP/1.0 without Host", Head("HTTP/1.0", {}), true, 0},
      {"a tab and bytes over 127 in a value",
       Head(v11, {{"Host", "x"}, {"User-Agent", "a\tb \xE4\xBD\xA0"}}), true, 0},
      {"bytes over 127 in the query", Head(v11, {{"Host", "x"}}, "/download?id=\xC4\xE3"), true, 0},
      {"a request line longer than its parts", Head(v11, {{"Host", "x"}}), false, 400},
      {"a space in the target", Head(v11, {{"Host", "x"}}, "/down load"), true, 400},
      {"a control byte in the target", Head(v11, {{"Host", "x"}}, "/down\x01load"), true, 400},
      {"an empty target", Head(v11, {{"Host", "x"}}, ""), true, 400},
      {"no Host in HTTP/1.1", Head(v11, {}), true, 400},
      {"two Hosts", Head(v11, {{"Host", "x"}, {"host", "y"}}), true, 400},
      {"two Hosts in HTTP/1.0", Head("HTTP/1.0", {{"Host", "x"}, {"Host", "x"}}), true, 400},
      {"a blank before the colon", Head(v11, {{"Host", "x"}, {"Content-Length ", "5"}}), true, 400},
      {"a name that is no token", Head(v11, {{"Host", "x"}, {"X(a)", "1"}}), true, 400},
      {"an empty name", Head(v11, {{"Host", "x"}, {"", "1"}}), true, 400},
      {"a bare CR in a value", Head(v11, {{"Host", "x"}, {"X-A", "a\rb"}}), true, 400},
      {"a line feed in a value", Head(v11, {{"Host", "x"}, {"X-A", "a\nb"}}), true, 400},
      {"DEL in a value", Head(v11, {{"Host", "x"}, {"X-A", "a\x7F"}}), true, 400},
      {"two lengths that differ",
       Head(v11, {{"Host", "x"}, {"Content-Length", "3"}, {"Content-Length", "5"}}), true, 400},
      {"two lengths that agree",
       Head(v11, {{"Host", "x"}, {"Content-Length", "5"}, {"Content-Length", "5"}}), true, 400},
      {"a list of lengths", Head(v11, {{"Host", "x"}, {"Content-Length", "5, 5"}}), true, 400},
      {"a signed length", Head(v11, {{"Host", "x"}, {"Content-Length", "+5"}}), true, 400},
      {"a length beside chunked",
       Head(v11, {{"Host", "x"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}), true,
       400},
      {"chunked in HTTP/1.0", Head("HTTP/1.0", {{"Transfer-Encoding", "chunked"}}), true, 400},
      {"chunked not last", Head(v11, {{"Host", "x"}, {"Transfer-Encoding", "chunked, gzip"}}), true,
       400},
      {"chunked twice",
       Head(v11,
            {{"Host", "x"}, {"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}),
       true, 400},
      {"an empty coding", Head(v11, {{"Host", "x"}, {"Transfer-Encoding", ""}}), true, 400},
      {"another coding before chunked",
       Head(v11, {{"Host", "x"}, {"Transfer-Encoding", "gzip, chunked"}}), true, 501},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names every failing row by its
    // label.
    EXPECT_EQ(FramingRefusal(c.raw, c.line_whole), c.status) << c.label;
  }
}

}  // namespace
}  // namespace pagehost
