// Calls into DLL code through a small assembly trampoline that sets the stack up the way the
// caller asks and checks afterwards what 32-bit Windows code must leave alone: ebx, esi, edi, ebp
// and esp, the direction flag, and an empty x87 register stack.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rerezez::host {

struct CallConditions {
  uint32_t stackOffset = 4;  // esp mod 16 at the call instruction: 0, 4, 8 or 12
  bool calleePops = false;   // stdcall: the callee removes its arguments
  bool dirtyX87 = false;     // run an MMX instruction first, leaving every x87 tag in use
};

struct CallReport {
  uint32_t result = 0;   // eax
  uint16_t tagWord = 0;  // x87 tag word after the call; 0xFFFF when all registers are empty
  std::string fault;     // what the callee broke, empty when it kept to the convention
};

// Calls `function` with the 32-bit `args` pushed right to left. Not reentrant on one thread.
CallReport GuardedCall(uint32_t function, std::span<const uint32_t> args,
                       const CallConditions& conditions = {});

}  // namespace rerezez::host
