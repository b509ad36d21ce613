// The x87 state a call leaves, which x86 code that uses the MMX registers must empty (EMMS)
// before it returns.
#pragma once

#include <cstdint>

namespace rerezez::testing {

// The x87 tag word after `call`, which runs with every x87 register marked in use (by an MMX
// instruction): 0xFFFF where the call emptied them (EMMS), anything else where it did not. Needs
// MMX.
template <class Call>
uint16_t X87TagsAfterDirtying(Call call) {
  __asm__ volatile("pxor %%mm0, %%mm0" ::: "memory");
  call();
  uint16_t env[14];
  __asm__ volatile("fnstenv %0" : "=m"(env));
  __asm__ volatile("fldenv %0" ::"m"(env));
  const uint16_t tags = env[4];
  __asm__ volatile("emms");
  return tags;
}

}  // namespace rerezez::testing
