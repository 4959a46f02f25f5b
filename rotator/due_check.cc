/*
 * Both sides go through base::Value arithmetic, which lets an empty period count as 0.
 */
#include "rotator/due_check.h"

namespace rotator {

bool IsDue(double clock, double times, const base::Value& period) {
  return base::Greater(base::Value(clock - times),
                         base::Multiply(base::Value(kPeriodUnit), period));
}

}  // namespace rotator
