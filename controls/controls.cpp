/*
 * Fills the kernel table by position: tap 6 with packed arithmetic lands on 6 + 7 = 13,
 * Smooth15Mmx.
 */
#include "controls/controls.h"

namespace rerezez {

const SmoothKernel KernelTable[kKernelCount] = {
    Smooth3,    Smooth5,    Smooth7,    Smooth9,    Smooth11,    Smooth13,    Smooth15,
    Smooth3Mmx, Smooth5Mmx, Smooth7Mmx, Smooth9Mmx, Smooth11Mmx, Smooth13Mmx, Smooth15Mmx,
};

}  // namespace rerezez
