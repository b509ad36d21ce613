// The peer: what a programmer would reach for instead of these kernels. OpenCV's separable filter
// with a 1x1 horizontal kernel and the same vertical taps as float weights, edges replicated,
// on one thread, reading and writing the frame's own buffers.
#include <algorithm>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/frame.h"
#include "controls/controls.h"
#include "kernels/coefficients.h"

namespace rerezez::bench {
namespace {

// Top line first. Three taps weigh 1/4 1/2 1/4; the longer filters take their Q15 row divided
// by 32768, which a float holds exactly.
cv::Mat VerticalWeights(int tapIndex) {
  const int reach = Reach(tapIndex);
  cv::Mat weights(2 * reach + 1, 1, CV_32F);
  for (int d = -reach; d <= reach; ++d) {
    weights.at<float>(reach + d) = tapIndex == 0
                                       ? (d == 0 ? 0.5f : 0.25f)
                                       : float(CoefficientTable[tapIndex][std::abs(d)]) / 32768.0f;
  }
  return weights;
}

// Filters src into dst in place of a kernel; false when OpenCV did not write into dst.
bool Filter(const cv::Mat& horizontal, const cv::Mat& vertical, const PixelYC* src, PixelYC* dst,
            int32_t width, int32_t height) {
  const cv::Mat in(height, width, CV_16SC3, const_cast<PixelYC*>(src));
  cv::Mat out(height, width, CV_16SC3, dst);
  cv::sepFilter2D(in, out, CV_16S, horizontal, vertical, cv::Point(-1, -1), 0,
                  cv::BORDER_REPLICATE);
  return out.data == reinterpret_cast<uchar*>(dst);
}

// Empty when OpenCV computes what the scalar kernel of the same length computes, up to the last
// bit of rounding; otherwise why its rows would compare unlike work. The small picture has both
// edges and an interior for every filter length.
std::string Disagreement(int tapIndex, const cv::Mat& horizontal, const cv::Mat& vertical) {
  BenchFrame frame = MakeFrame(64, 32);
  std::vector<PixelYC> expected(frame.src.size());
  KernelTable[tapIndex](expected.data(), frame.src.data(), frame.height, 0, 0, frame.width,
                        frame.width);
  if (!Filter(horizontal, vertical, frame.src.data(), frame.dst.data(), frame.width, frame.height))
    return "OpenCV did not write into the destination frame";
  const auto* want = reinterpret_cast<const int16_t*>(expected.data());
  const auto* got = reinterpret_cast<const int16_t*>(frame.dst.data());
  int worst = 0;
  for (size_t i = 0; i < 3 * expected.size(); ++i)
    worst = std::max(worst, std::abs(want[i] - got[i]));
  if (worst <= 1) return {};
  return "OpenCV differs from Smooth" + std::to_string(2 * tapIndex + 3) + " by up to " +
         std::to_string(worst);
}

}  // namespace

void RegisterOpenCvRows(BenchFrame& frame) {
  cv::setNumThreads(1);
  const cv::Mat horizontal = cv::Mat::ones(1, 1, CV_32F);
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
    const cv::Mat vertical = VerticalWeights(tapIndex);
    const std::string problem = Disagreement(tapIndex, horizontal, vertical);
    const std::string row = "opencv" + std::to_string(2 * tapIndex + 3);
    RegisterRow(frame, row, [&frame, horizontal, vertical, problem]() -> const char* {
      if (!problem.empty()) return problem.c_str();
      Filter(horizontal, vertical, frame.src.data(), frame.dst.data(), frame.width, frame.height);
      return nullptr;
    });
  }
}

std::string OpenCvVersion() {
  return cv::getVersionString() + ", " + std::to_string(cv::getNumThreads()) + " thread(s)";
}

}  // namespace rerezez::bench
