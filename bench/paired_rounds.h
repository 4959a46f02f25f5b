// What the benches that run a measurement and its floor in paired rounds share: the median of a
// run's figures, and every round's ratio with its two figures, for the bench's closing line.
// Plain functions.
#ifndef KAVRO_BENCH_PAIRED_ROUNDS_H_
#define KAVRO_BENCH_PAIRED_ROUNDS_H_

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "1.55 (0.78/0.50) 1.50 (0.83/0.55)": each round's ratio, then its measurement and its floor
// with `decimals` decimals.
inline std::string RoundsText(const std::vector<double>& ratios,
                              const std::vector<double>& measured,
                              const std::vector<double>& floors, int decimals) {
  std::string text;
  for (size_t i = 0; i < ratios.size(); ++i) {
    char round[96];
    std::snprintf(round, sizeof round, "%s%.2f (%.*f/%.*f)", text.empty() ? "" : " ", ratios[i],
                  decimals, measured[i], decimals, floors[i]);
    text += round;
  }
  return text;
}

}  // namespace bench

#endif  // KAVRO_BENCH_PAIRED_ROUNDS_H_
