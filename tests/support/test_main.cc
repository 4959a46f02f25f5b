// Main of the tests that use a database or run programs: prepares the process's environment
// before any test (and before any ODBC call) runs.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testsupport::InitTestProcess(&argc, argv);
  return RUN_ALL_TESTS();
}
