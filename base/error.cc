#include "base/error.h"

#include <new>
#include <system_error>

namespace base {

Error SystemError(std::string_view context, int number) {
  // std::generic_category's text is strerror's, without strerror's shared buffer.
  return Error(number, std::string(context) + ": " + std::generic_category().message(number));
}

Error ErrorOf(const std::exception& failure) {
  if (const auto* error = dynamic_cast<const Error*>(&failure)) return *error;
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    return Error(system->code().value(), system->what());
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return Error(kOutOfMemory, "out of memory");
  }
  return Error(kInternalError, failure.what());
}

std::string ErrorText(const Error& error) {
  std::string text = "error " + std::to_string(error.number()) + ": " + error.description();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string ErrorLine(std::string_view program, const std::exception& failure) {
  return std::string(program) + ": " + ErrorText(ErrorOf(failure));
}

}  // namespace base
