// For the tests that run as root and must see what a writer without root's rights meets: a piece
// of work done in a child process as nobody:nogroup. Call from the test's own thread; the child
// runs only `work` and ends.
#ifndef KAVRO_TESTS_SUPPORT_AS_NOBODY_POSIX_H_
#define KAVRO_TESTS_SUPPORT_AS_NOBODY_POSIX_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

// Users and groups every Debian has.
inline constexpr uid_t kDaemon = 1;
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// The text `work` returns, run in a child process as nobody:nogroup with no supplementary groups.
// A child that cannot become nobody, or does not end normally, fails the calling test.
std::string ReportAsNobody(const std::function<std::string()>& work);

}  // namespace testsupport

#endif  // KAVRO_TESTS_SUPPORT_AS_NOBODY_POSIX_H_
