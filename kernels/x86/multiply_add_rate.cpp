// The multiply-adds the x86 rows use, each in a loop of twelve independent ones per round. Written
// as assembly, so that no compiler folds the repeated work away, each under its own target.
#include "kernels/multiply_add_rate.h"

#include <cstring>

#include "kernels/paths.h"

namespace rerezez {
namespace {

constexpr int32_t kPerRound = 12;

// Twelve accumulators (registers 0 to 11), the operands in registers 14 and 15 apart from them.
// clang-format off
#define REREZEZ_ONE(op, operands, n) op " " operands #n "\n\t"
#define REREZEZ_TWELVE(op, operands)                                                        \
  REREZEZ_ONE(op, operands, 0) REREZEZ_ONE(op, operands, 1) REREZEZ_ONE(op, operands, 2)    \
  REREZEZ_ONE(op, operands, 3) REREZEZ_ONE(op, operands, 4) REREZEZ_ONE(op, operands, 5)    \
  REREZEZ_ONE(op, operands, 6) REREZEZ_ONE(op, operands, 7) REREZEZ_ONE(op, operands, 8)    \
  REREZEZ_ONE(op, operands, 9) REREZEZ_ONE(op, operands, 10) REREZEZ_ONE(op, operands, 11)
// clang-format on

// Each accumulator at most chains to itself: twelve chains side by side, more than the latency
// times two a cycle of any of these instructions.
#define REREZEZ_LOOP(name, isa, op, operands)                                                  \
  __attribute__((target(isa))) void name(int64_t rounds) {                                     \
    if (rounds <= 0) return;                                                                   \
    __asm__ volatile("1:\n\t" REREZEZ_TWELVE(op, operands) "dec %0\n\tjnz 1b"                  \
                     : "+r"(rounds)                                                            \
                     :                                                                         \
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", \
                       "xmm9", "xmm10", "xmm11", "cc");                                        \
  }

#if defined(__x86_64__)
REREZEZ_LOOP(DpwssdZmm, "avx512bw,avx512vnni", "vpdpwssd", "%%zmm14, %%zmm15, %%zmm")
REREZEZ_LOOP(MaddwdZmm, "avx512bw", "vpmaddwd", "%%zmm14, %%zmm15, %%zmm")
REREZEZ_LOOP(MaddwdYmm, "avx2", "vpmaddwd", "%%ymm14, %%ymm15, %%ymm")
REREZEZ_LOOP(MaddwdXmm, "sse2", "pmaddwd", "%%xmm14, %%xmm")
#endif

}  // namespace

MultiplyAddLoop WidestMultiplyAdd() {
#if defined(__x86_64__)
  // By the path's name, as the bench and the tool print it: the rows the kernels run.
  const char* path = PathName(BestPath());
  if (std::strcmp(path, "avx512vnni") == 0) return {"vpdpwssd zmm", 64, kPerRound, DpwssdZmm};
  if (std::strcmp(path, "avx512") == 0) return {"vpmaddwd zmm", 64, kPerRound, MaddwdZmm};
  if (std::strcmp(path, "avx2") == 0) return {"vpmaddwd ymm", 32, kPerRound, MaddwdYmm};
  if (std::strcmp(path, "sse2") == 0) return {"pmaddwd xmm", 16, kPerRound, MaddwdXmm};
#endif
  return {"none", 0, kPerRound, nullptr};
}

}  // namespace rerezez
