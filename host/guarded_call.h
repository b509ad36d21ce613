// Calls code of the DLL through a small assembly trampoline that sets the stack up the way the
// caller asks and checks afterwards what 32-bit Windows code must leave alone: ebx, esi, edi, ebp
// and esp, the direction flag, an empty x87 register stack and the x87 control word. The same
// source serves the host stand-in (32-bit Linux) and the Windows-loader test program (PE32).
#pragma once

#include <cstdint>
#include <span>
#include <string>

// How the assembly names a C function and reaches a slot of its own, in the two object formats:
// PE32 prefixes C names with an underscore; the ELF build keeps the slots per thread.
#ifdef _WIN32
#define REREZEZ_ASM_NAME(name) "_" #name
#define REREZEZ_ASM_SLOTS ".bss"
#define REREZEZ_ASM_SLOT(name) #name
#else
#define REREZEZ_ASM_NAME(name) #name
#define REREZEZ_ASM_SLOTS ".section .tbss,\"awT\",@nobits"
#define REREZEZ_ASM_SLOT(name) "%gs:" #name "@ntpoff"
#endif

namespace rerezez::host {

struct CallConditions {
  uint32_t stackOffset = 4;  // esp mod 16 at the call instruction: 0, 4, 8 or 12
  bool calleePops = false;   // stdcall: the callee removes its arguments
  bool dirtyX87 = false;     // run an MMX instruction first, leaving every x87 tag in use
};

// The x87 control word the callee starts with. Not the process default: rounding toward zero,
// 53-bit precision, every exception masked, so that a callee that resets the x87 unit (finit) or
// loads a control word of its own is seen.
constexpr uint16_t kCalleeControlWord = 0x0E7F;

struct CallReport {
  uint32_t result = 0;   // eax
  uint16_t tagWord = 0;  // x87 tag word after the call; 0xFFFF when all registers are empty
  std::string fault;     // what the callee broke, empty when it kept to the convention
};

// Calls `function` with the 32-bit `args` pushed right to left. One call at a time per thread.
CallReport GuardedCall(uint32_t function, std::span<const uint32_t> args,
                       const CallConditions& conditions = {});

}  // namespace rerezez::host
