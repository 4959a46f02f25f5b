// The local clock as a date-time serial (days since 1899-12-30 00:00, local time without a zone),
// and a way to stand in a fixed or stepping clock for tests.
// LocalNow is safe from any thread.
#ifndef KAVRO_PLATFORM_CLOCK_H_
#define KAVRO_PLATFORM_CLOCK_H_

#include <functional>

namespace platform {

// A clock: each call is one reading.
using Clock = std::function<double()>;

// The machine's local time now, to the millisecond.
double LocalNow();

}  // namespace platform

#endif  // KAVRO_PLATFORM_CLOCK_H_
