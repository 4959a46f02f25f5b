// The due test of a server: has more than its period passed since its credentials last changed?
#ifndef KAVRO_ROTATOR_DUE_CHECK_H_
#define KAVRO_ROTATOR_DUE_CHECK_H_

#include "base/value.h"

namespace rotator {

// One period unit in days (60.48 minutes).
inline constexpr double kPeriodUnit = 0.042;

// True when (clock - times) > period x kPeriodUnit, all in days; strictly greater, so a change
// made at this very moment is not due again. A Null period is never due.
bool IsDue(double clock, double times, const base::Value& period);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_DUE_CHECK_H_
