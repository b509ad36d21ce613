// The first sample where two pictures differ, for the tests that compare the DLL's pictures with
// a reference (through our loader and through the Windows loader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerezez::testing {

// "" when the pictures are equal; else the first differing sample, by line of `stride` pixels.
inline std::string FirstDifference(const std::vector<int16_t>& got,
                                   const std::vector<int16_t>& want, int32_t stride) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "sample " + std::to_string(i % (3 * stride)) + " of line " +
             std::to_string(i / (3 * stride)) + " is " + std::to_string(got[i]) + ", expected " +
             std::to_string(want[i]);
  return "";
}

}  // namespace rerezez::testing
