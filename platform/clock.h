// The local clock as a date-time serial (days since 1899-12-30 00:00, local time without a zone),
// a way to stand in a fixed or stepping clock for tests, and the real time a local time stands
// for, for what other programs compare with their own clock.
// Both functions are safe from any thread.
#ifndef KAVRO_PLATFORM_CLOCK_H_
#define KAVRO_PLATFORM_CLOCK_H_

#include <functional>

namespace platform {

// A clock: each call is one reading.
using Clock = std::function<double()>;

// The machine's local time now, to the millisecond.
double LocalNow();

// Unix seconds of the local date-time `serial` in the host's own zone (TZ on Linux, the machine's
// zone on Windows), with its milliseconds. A time that a change of the clocks makes ambiguous or
// skips is resolved as the system's own conversion resolves it (mktime, or
// TzSpecificLocalTimeToSystemTime).
double UnixSecondsOfLocal(double serial);

}  // namespace platform

#endif  // KAVRO_PLATFORM_CLOCK_H_
