// CodePageScope: a test helper that selects the process's code page for one test and restores
// the one before.
#ifndef KAVRO_PLATFORM_FILES_CODEPAGE_SCOPE_H_
#define KAVRO_PLATFORM_FILES_CODEPAGE_SCOPE_H_

#include <string>

#include "platform/files/codepage.h"

namespace platform {

class CodePageScope {
 public:
  explicit CodePageScope(const std::string& name) : saved_(AnsiCodePage()) {
    SetAnsiCodePage(name);
  }
  ~CodePageScope() { SetAnsiCodePage(saved_); }

 private:
  std::string saved_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_FILES_CODEPAGE_SCOPE_H_
