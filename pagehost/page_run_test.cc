/*
 * Exercises AnswerPage with lambdas as the page runner, so neither a class factory nor a component
 * takes part. One test throws a different failure from the runner in each case, then checks the
 * reply together with what reached standard error. The other returns a finished reply and expects
 * it back unchanged.
 */
#include "pagehost/page_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"

namespace pagehost {
namespace {

constexpr char kSecret[] = "madeUp-Pw-2291";

// Whatever a page throws, its visitor gets the failure reply and the log its line; nothing gets
// past the host's edge to end the worker.
TEST(AnswerPage, AnyFailureOfThePageIsItsFailureReply) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* reply;  // the reply's body, up to the request id
    const char* line;   // the failure line
  };
  // Both texts are compared as prefixes, which lets the last case leave the library's own wording
  // open after "error 51: ". In the first case the secret turns into *** in reply and log alike,
  // while the path survives only in the log: the visitor sees "at ...".
  const Case cases[] = {
      {"the component's error",
       [] { throw base::Error(3021, std::string("no row for pwd=") + kSecret + " at /run/pg"); },
       "error 3021: no row for pwd=*** at ...",
       "pagehost: r-9 /download failed: error 3021: no row for pwd=*** at /run/pg\n"},
      {"no memory", [] { throw std::bad_alloc(); }, "error 7: out of memory",
       "pagehost: r-9 /download failed: error 7: out of memory\n"},
      {"no thread",
       [] { throw std::system_error(EAGAIN, std::generic_category(), "cannot make a thread"); },
       "error 11: cannot make a thread: Resource temporarily unavailable",
       "pagehost: r-9 /download failed: error 11: cannot make a thread: Resource temporarily "
       "unavailable\n"},
      {"a library's own", [] { (void)std::vector<int>().at(3); },
       "error 51: ", "pagehost: r-9 /download failed: error 51: "},
  };
  HostConfig config;
  RawRequest raw;
  raw.method = "GET";
  raw.target = "/download?id=2&id1=1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageRunner run = [&](const std::string& operation, const PageRequest& request,
                               const HostConfig&) {
      EXPECT_EQ(operation, "download");
      // "id=2&id1=1" has to arrive as two parsed pairs, so the raw request was read before the
      // runner was called.
      EXPECT_EQ(request.query_string.size(), 2u);
      c.fail();
      return HttpReply();
    };
    // Capturing starts afresh in each case, so one case's line cannot satisfy the next.
    testing::internal::CaptureStderr();
    const HttpReply reply = AnswerPage(run, "download", raw, config, {kSecret}, "r-9");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body.rfind(c.reply, 0), 0u) << reply.body;
    EXPECT_NE(reply.body.find("(request r-9)"), std::string::npos) << reply.body;
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    // The first newline is also the last byte, so the failure took exactly one line. An empty log
    // would pass here, since npos equals 0 - 1 in size_t, but it fails the prefix check above.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(reply.body.find(kSecret), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
  }
}

// The runner never sets a status, so the expected 200 is HttpReply's default coming through
// untouched.
TEST(AnswerPage, APageThatRanIsItsOwnReply) {
  HttpReply page;
  page.body = "ftp://example/a.rm";
  const PageRunner run = [&](const std::string&, const PageRequest&, const HostConfig&) {
    return page;
  };
  const HttpReply reply = AnswerPage(run, "realplay", RawRequest(), HostConfig(), {}, "r-1");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, page.body);
}

}  // namespace
}  // namespace pagehost
