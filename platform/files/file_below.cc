// The parts of a FileBelow's path, and the failures of a walk below its folder.
#include "platform/files/file_below.h"

#include <cerrno>
#include <cstring>

#include "platform/files/file_below_walk.h"
#include "platform/files/file_path.h"

namespace platform {

namespace {

// folder + separator + below, as the system writes it.
std::string Joined(const std::string& folder, std::string below) {
  for (char& c : below) {
    if (c == '/') c = kPathSeparator[0];
  }
  return folder + kPathSeparator + below;
}

}  // namespace

std::string FileBelow::Path() const { return Joined(folder, below); }

std::string FileBelow::HoldingFolder() const {
  const size_t slash = below.rfind('/');
  return slash == std::string::npos ? folder : Joined(folder, below.substr(0, slash));
}

std::string FileBelow::Name() const {
  const size_t slash = below.rfind('/');
  return slash == std::string::npos ? below : below.substr(slash + 1);
}

base::Error WalkFailure(const std::string& what, const std::string& holding,
                        const WalkProblem& problem) {
  const std::string subject = problem.path == holding ? "it" : problem.path;
  // An errno's own text reads as a reason of its own ("No such file or directory").
  const bool own_text = problem.reason == std::strerror(problem.number);
  return base::Error(problem.number,
                     what + ": " + (own_text ? problem.reason : subject + " " + problem.reason));
}

base::Error NotRegular(const std::string& what, const std::string& kind) {
  const int number = kind == "a symbolic link" ? ELOOP : kind == "a folder" ? EISDIR : EINVAL;
  std::string reason = "it is " + kind;
  if (number == EINVAL) reason += ", not a regular file";
  return base::Error(number, what + ": " + reason);
}

}  // namespace platform
