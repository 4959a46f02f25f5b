#include "rotator/due_check.h"

namespace rotator {

bool IsDue(double clock, double times, const stores::Value& period) {
  return stores::Greater(stores::Value(clock - times),
                         stores::Multiply(stores::Value(kPeriodUnit), period));
}

}  // namespace rotator
