// For the POSIX files of this folder only: a file descriptor closed with its owner. Belongs to
// the thread that owns it.
#ifndef KAVRO_PLATFORM_UNIQUE_FD_POSIX_H_
#define KAVRO_PLATFORM_UNIQUE_FD_POSIX_H_

#include <unistd.h>

namespace platform {

class UniqueFd {
 public:
  // Takes `fd`, which may be -1 (a call that failed: see valid()).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // Gives the descriptor up to the caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace platform

#endif  // KAVRO_PLATFORM_UNIQUE_FD_POSIX_H_
