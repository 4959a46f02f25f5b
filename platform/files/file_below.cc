// The parts of a FileBelow's path.
#include "platform/files/file_below.h"

namespace platform {

std::string FileBelow::HoldingFolder() const {
  const size_t slash = below.rfind('/');
  return slash == std::string::npos ? folder : folder + "/" + below.substr(0, slash);
}

std::string FileBelow::Name() const {
  const size_t slash = below.rfind('/');
  return slash == std::string::npos ? below : below.substr(slash + 1);
}

}  // namespace platform
