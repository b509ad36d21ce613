/*
 * Small i386 assembly routines each return with one piece of the caller's state wrong, and a table
 * pairs their addresses with the expected report text. Ordinary C++ must not call them directly,
 * because the compiler relies on the state they spoil. A new case needs a declaration, a label in
 * the assembly and a table entry.
 */
#include "tests/breaches.h"

#include "host/guarded_call.h"

extern "C" void BreachEbx();
extern "C" void BreachEsi();
extern "C" void BreachEdi();
extern "C" void BreachEbp();
// Pops four bytes beyond the return address, as if the callee had to remove an argument.
extern "C" void BreachStack();
// String instructions run backwards while this flag is set.
extern "C" void BreachDirectionFlag();
extern "C" void BreachX87Registers();
extern "C" void BreachControlWord();

// fld1 leaves one x87 register in use without needing MMX; fninit loads the default control
// word over the caller's.
__asm__(".text\n" REREZEZ_ASM_NAME(BreachEbx) ": movl $0, %ebx\n ret\n"  //
        REREZEZ_ASM_NAME(BreachEsi) ": movl $0, %esi\n ret\n"            //
        REREZEZ_ASM_NAME(BreachEdi) ": movl $0, %edi\n ret\n"            //
        REREZEZ_ASM_NAME(BreachEbp) ": movl $0, %ebp\n ret\n"            //
        REREZEZ_ASM_NAME(BreachStack) ": ret $4\n"                       //
        REREZEZ_ASM_NAME(BreachDirectionFlag) ": std\n ret\n"            //
        REREZEZ_ASM_NAME(BreachX87Registers) ": fld1\n ret\n"            //
        REREZEZ_ASM_NAME(BreachControlWord) ": fninit\n ret\n");

namespace rerezez::testing {
namespace {

// Keeps the whole address only where pointers have 32 bits.
uint32_t AddressOf(void (*f)()) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f));
}

}  // namespace

std::span<const Breach> Breaches() {
  // Static, so the returned span stays valid after the call.
  static const Breach breaches[] = {
      {AddressOf(BreachEbx), "ebx changed"},
      {AddressOf(BreachEsi), "esi changed"},
      {AddressOf(BreachEdi), "edi changed"},
      {AddressOf(BreachEbp), "ebp changed"},
      {AddressOf(BreachStack), "esp off by 4 bytes"},
      {AddressOf(BreachDirectionFlag), "direction flag left set"},
      {AddressOf(BreachX87Registers), "x87 registers left in use"},
      {AddressOf(BreachControlWord), "x87 control word changed"},
  };
  return breaches;
}

}  // namespace rerezez::testing
