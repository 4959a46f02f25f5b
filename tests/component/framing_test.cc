// Requests whose framing two HTTP servers could read differently: behind a front server that
// frames them otherwise, each could carry a second request past it. Every one is answered 400
// and its connection closed, so that nothing sent after it on the connection is served; what is
// well framed is served and kept alive as before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/component/page_host_fixture.h"

namespace kavro_e2e {
namespace {

using std::chrono::seconds;
using std::string_literals::operator""s;

constexpr char kFree[] = "ftp://kavro1234567890:ftpPass1@files.example.com:21/films/free.rm";

class FramingTest : public PageHostTest {
 protected:
  void SetUp() override {
    PageHostTest::SetUp();
    AddServerWithPaidAndFreeAddress();
    // Long enough that a connection the host keeps is told from one it closes.
    StartHost("", "idle_timeout=60\r\n");
  }
};

TEST_F(FramingTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  // After each request, on the same connection, one that would be served.
  const std::string next = "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST /download HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* label;
    std::string request;
  };
  const Case cases[] = {
      {"Content-Length beside Transfer-Encoding",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"two Content-Lengths that differ",
       post + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nid=2&"},
      {"two Content-Lengths that agree",
       post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nid=2&"},
      {"a Transfer-Encoding that does not end in chunked",
       post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n"},
      {"Transfer-Encoding in HTTP/1.0",
       "POST /download HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"whitespace before a field name's colon",
       "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\nContent-Length : 0\r\n\r\n"},
      {"a field name that is no token",
       "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\nX(a): 1\r\n\r\n"},
      {"no Host in HTTP/1.1", "GET /download?id=2&id1=1 HTTP/1.1\r\n\r\n"},
      {"two Hosts", "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"},
      {"a NUL in the request target", "GET /download?id=2\0&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n"s},
      {"a NUL before the version", "GET /download?id=2&id1=1\0 HTTP/1.1\r\nHost: x\r\n\r\n"s},
      {"a NUL in the method", "GET\0X /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n"s},
      {"two spaces before the target", "GET  /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a space inside the target", "GET /down load?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a bare CR in a field value",
       "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\nX-A: a\rb\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::HttpConnection connection(port());
    connection.Send(c.request + next);
    const auto reply = connection.Read(seconds(10));
    const bool closed = connection.ClosedWithin(seconds(5));
    EXPECT_TRUE(reply && reply->status == 400 && closed)
        << (reply ? "status " + std::to_string(reply->status) : "no reply") << ", "
        << (closed ? "closed" : "kept");
  }

  // Well framed, in forms a client may use: served, and the connection kept for the next one.
  const Case served[] = {
      {"HTTP/1.1", next},
      {"HTTP/1.0 without Host",
       "GET /download?id=2&id1=1 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"},
      {"a form body", post + "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 11\r\n\r\nid=2&id1=1&"},
      {"a chunked form body",
       post + "Content-Type: application/x-www-form-urlencoded\r\n"
              "Transfer-Encoding: chunked\r\n\r\nb\r\nid=2&id1=1&\r\n0\r\n\r\n"},
      {"a value with a tab and bytes over 127",
       "GET /download?id=2&id1=1 HTTP/1.1\r\nHost: x\r\n"
       "User-Agent: a\tb \xE4\xBD\xA0\r\n\r\n"},
  };
  for (const Case& c : served) {
    SCOPED_TRACE(c.label);
    testsupport::HttpConnection connection(port());
    connection.Send(c.request);
    const auto reply = connection.Read(seconds(10));
    ASSERT_TRUE(reply) << "no reply";
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, kFree);
    const auto again = connection.Request("GET", "/download?id=2&id1=1");
    ASSERT_TRUE(again) << "the connection was not kept";
    EXPECT_EQ(again->body, kFree);
  }
}

}  // namespace
}  // namespace kavro_e2e
