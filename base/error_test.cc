#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <system_error>

namespace base {
namespace {

TEST(SystemError, NamesTheContextAndTheSystemsReason) {
  const Error error = SystemError("cannot write /site/users/acct", EACCES);
  EXPECT_EQ(error.number(), EACCES);
  EXPECT_EQ(error.description(), "cannot write /site/users/acct: Permission denied");
}

TEST(ErrorLine, EveryFailureGetsANumberAndOneLine) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {ErrorLine("kavrosync", Error(3021, "no current row")),
       "kavrosync: error 3021: no current row"},
      {ErrorLine("pagehost", Error(5, "two\nlines\r")), "pagehost: error 5: two lines "},
      {ErrorLine("pagehost", std::bad_alloc()), "pagehost: error 7: out of memory"},
      {ErrorLine("p", std::system_error(EAGAIN, std::generic_category(), "cannot start a thread")),
       "p: error " + std::to_string(EAGAIN) +
           ": cannot start a thread: " + std::generic_category().message(EAGAIN)},
      {ErrorLine("p", std::logic_error("bad")), "p: error 51: bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace base
