/*
 * Checks that SystemError keeps the errno value as its number and puts the context before the
 * system's text.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace base {
namespace {

TEST(SystemError, NamesTheContextAndTheSystemsReason) {
  const Error error = SystemError("cannot write /site/users/acct", EACCES);
  EXPECT_EQ(error.number(), EACCES);
  EXPECT_EQ(error.description(), "cannot write /site/users/acct: Permission denied");
}

}  // namespace
}  // namespace base
