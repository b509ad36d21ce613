// Q15 weights of the longer smoothing filters, shared by the plain and the packed kernels.
#pragma once

#include <cstdint>

namespace rerezez {

constexpr int kTapPositions = 7;  // tap index 0..6: 3, 5, ..., 15 taps
constexpr int kMaxReach = 7;      // the 15-tap filter reaches 7 lines each way

// Lines a filter reaches above and below the line it computes.
constexpr int Reach(int tapIndex) {
  return tapIndex + 1;
}

// Row t (1..6) weights 2t + 3 taps: c[0] the centre line, c[d] both lines at distance d.
// Tap index 0 (3 taps, weights 1 2 1) has its own 16-bit arithmetic and an empty row.
constexpr int16_t CoefficientTable[kTapPositions][kMaxReach + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {21596, 8192, -2606, 0, 0, 0, 0, 0},
    {24386, 6876, -4000, 1315, 0, 0, 0, 0},
    {26390, 5907, -4237, 2285, -766, 0, 0, 0},
    {27256, 4980, -3993, 2693, -1442, 518, 0, 0},
    {28266, 4389, -3737, 2822, -1841, 981, -363, 0},
    {28650, 3862, -3417, 2766, -2021, 1299, -695, 265},
};

namespace coefficient_checks {

constexpr int Abs(int v) {
  return v < 0 ? -v : v;
}

// A flat picture passes unchanged.
constexpr bool SumsToUnity(int t) {
  int sum = CoefficientTable[t][0];
  for (int d = 1; d <= Reach(t); ++d) sum += 2 * CoefficientTable[t][d];
  return sum == 32768;
}

// What is left of a comb that flips sign from line to line, in 1/32768.
constexpr int CombResponse(int t) {
  int sum = CoefficientTable[t][0];
  for (int d = 1; d <= Reach(t); ++d) sum += (d % 2 ? -2 : 2) * CoefficientTable[t][d];
  return sum;
}

// The 32-bit accumulator cannot overflow for any 16-bit samples.
constexpr bool AccumulatorFits(int t) {
  int sum = Abs(CoefficientTable[t][0]);
  for (int d = 1; d <= Reach(t); ++d) sum += 2 * Abs(CoefficientTable[t][d]);
  return sum < 65535;
}

// c1 is positive, the signs alternate from there and the magnitudes fall; nothing beyond the
// reach is set.
constexpr bool Shaped(int t) {
  if (CoefficientTable[t][1] <= 0) return false;
  for (int d = 2; d <= Reach(t); ++d) {
    const int previous = CoefficientTable[t][d - 1], current = CoefficientTable[t][d];
    if ((previous < 0) == (current < 0) || Abs(current) >= Abs(previous)) return false;
  }
  for (int d = Reach(t) + 1; d <= kMaxReach; ++d)
    if (CoefficientTable[t][d] != 0) return false;
  return true;
}

constexpr bool RowsSound() {
  for (int t = 1; t < kTapPositions; ++t) {
    const int comb = (t == 2 || t == 4) ? 4 : 0;
    if (!SumsToUnity(t) || CombResponse(t) != comb || !AccumulatorFits(t) || !Shaped(t))
      return false;
  }
  return true;
}

static_assert(RowsSound(), "every coefficient row must keep its filter's properties");

}  // namespace coefficient_checks
}  // namespace rerezez
