// The file helpers of process.h, the same on every system. Paths are UTF-8: a std::string path
// would be read in Windows' ANSI code page.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/process.h"

namespace testsupport {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::unique_ptr<Child> StartTestInChild(const std::string& name,
                                        const std::map<std::string, std::string>& env) {
  return std::make_unique<Child>(
      ThisProgram(),
      std::vector<std::string>{"--gtest_filter=" + name, "--gtest_also_run_disabled_tests"}, env);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(PathOf(path), ignored);
}

}  // namespace testsupport
