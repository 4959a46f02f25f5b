/*
 * Checks that ReportFailure returns one line for an exception and writes the same line, plus a
 * newline, to standard error.
 */
#include "platform/loop/loop.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/error.h"

namespace platform {
namespace {

TEST(ReportFailureTest, NumbersEachKindOfFailure) {
  struct Case {
    std::exception_ptr failure;
    std::string line;
  } cases[] = {
      {std::make_exception_ptr(base::Error(2, "No such file or directory")),
       "p: error 2: No such file or directory"},
      {std::make_exception_ptr(std::system_error(13, std::generic_category(), "open")),
       "p: error 13: open: Permission denied"},
      {std::make_exception_ptr(std::runtime_error("two\nlines")), "p: error 51: two lines"},
  };
  for (const Case& c : cases) {
    try {
      // Rethrowing lets ReportFailure see the concrete type behind the std::exception reference,
      // as a loop's catch clause would.
      std::rethrow_exception(c.failure);
    } catch (const std::exception& failure) {
      // Capture starts before the call and ends below, so a case sees only its own output.
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReportFailure("p", failure), c.line);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line + "\n");
    }
  }
}

}  // namespace
}  // namespace platform
