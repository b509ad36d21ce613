#include "kernels/rows.h"

namespace rerezez {

void NarrowPasses::CheckLinesTo(int32_t to) {
  for (; checkedEnd_ <= to; ++checkedEnd_)
    if (!check_(src_ + checkedEnd_ * lineSamples_, n_)) lastWide_ = checkedEnd_;
}

int32_t NarrowPasses::Compute(FastRow fast, Pass& pass, int32_t y) {
  pass.narrow = false;
  if (!check_) return fast(pass, n_);
  const int32_t first = y - reach_ > 0 ? y - reach_ : 0;
  const int32_t last =
      y + pass.count - 1 + reach_ < height_ ? y + pass.count - 1 + reach_ : height_ - 1;
  if (checkedEnd_ < first) checkedEnd_ = first;
  CheckLinesTo((y + reach_ < last ? y + reach_ : last) - 1);
  pass.narrow = lastWide_ < first;
  if (!pass.narrow) CheckLinesTo(last);
  int32_t done = fast(pass, n_);
  if (pass.narrow) {
    if (done == kNotNarrow) {
      lastWide_ = last;  // one of the last lines; every later pass that reads one reads this
      pass.narrow = false;
      done = fast(pass, n_);
    } else if (done == 0) {
      CheckLinesTo(last);  // the row wrote nothing and checked nothing
    }
    if (checkedEnd_ <= last) checkedEnd_ = last + 1;
  }
  return done;
}

}  // namespace rerezez
