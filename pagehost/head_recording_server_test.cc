/*
 * Checks that raw header values and the current request's head reach a handler byte for byte. One
 * test feeds a literal head to the parser. The other runs a real server on a loopback port and
 * sends two requests through one client.
 */
#include "pagehost/head_recording_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace pagehost {
namespace {

TEST(RawHeaderValues, FindsEveryLineOfTheNameAsWritten) {
  const std::string head =
      "GET /download?id=1 HTTP/1.1\r\nHost: x\r\ncookie:  a=%2B%2541 \r\nX-Cookie: no\r\n"
      "Cookie: b=1\r\n\r\n";
  const std::vector<std::string> expected = {"a=%2B%2541", "b=1"};
  // The match ignores case and trims blanks around the value, but X-Cookie is another name and the
  // percent escapes stay encoded.
  EXPECT_EQ(RawHeaderValues(head, "Cookie"), expected);
  EXPECT_TRUE(RawHeaderValues(head, "Referer").empty());
}

TEST(HeadRecordingServer, HandlersSeeTheHeadAsReceivedOnEveryKeptAliveRequest) {
  HeadRecordingServer server;
  server.Get("/", [](const httplib::Request& request, httplib::Response& response) {
    std::string seen;
    for (const std::string& value : RawHeaderValues(CurrentRequestHead(), "Cookie")) {
      seen += value + "|";
    }
    response.set_content(seen + request.remote_addr, "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  for (const char* cookie : {"a=%2B%2541+b", "c=%3B"}) {
    const auto result = client.Get("/", {{"Cookie", cookie}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, std::string(cookie) + "|127.0.0.1");
  }
  // The head belongs to the handler's call, so this thread sees none.
  EXPECT_TRUE(CurrentRequestHead().empty());  // only inside a handler
  // listen_after_bind blocks its thread until stop, so joining first would hang.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace pagehost
