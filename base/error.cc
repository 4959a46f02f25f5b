#include "base/error.h"

#include <system_error>

namespace base {

Error SystemError(std::string_view context, int number) {
  // std::generic_category's text is strerror's, without strerror's shared buffer.
  return Error(number, std::string(context) + ": " + std::generic_category().message(number));
}

}  // namespace base
