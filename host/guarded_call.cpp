#include "host/guarded_call.h"

#include <cstddef>
#include <cstdio>

namespace rerezez::host {
namespace {

// Shared with the trampoline below; the offsets are spelled out in its text.
struct TrampolineFrame {
  uint32_t function;      // 0
  const uint32_t* args;   // 4
  uint32_t argCount;      // 8
  uint32_t stackOffset;   // 12
  uint32_t calleePops;    // 16
  uint32_t dirtyX87;      // 20
  uint32_t controlWord;   // 24: the x87 control word the callee starts with
  uint32_t sentinels[4];  // 28: ebx, esi, edi, ebp before the call
  uint32_t result;        // 44
  uint32_t after[4];      // 48: ebx, esi, edi, ebp after the call
  int32_t espError;       // 64: esp after the call minus the esp the convention leaves
  uint32_t tagWord;       // 68
  uint32_t controlAfter;  // 72
  uint32_t eflags;        // 76
};
static_assert(offsetof(TrampolineFrame, controlWord) == 24);
static_assert(offsetof(TrampolineFrame, sentinels) == 28);
static_assert(offsetof(TrampolineFrame, result) == 44);
static_assert(offsetof(TrampolineFrame, espError) == 64);
static_assert(offsetof(TrampolineFrame, eflags) == 76);

// Values no sane callee would leave in a callee-saved register by chance.
constexpr uint32_t kSentinels[4] = {0xB0B1B2B3, 0x51525354, 0xD1D2D3D4, 0xE5E6E7E8};
constexpr const char* kRegisterNames[4] = {"ebx", "esi", "edi", "ebp"};
constexpr uint32_t kDirectionFlag = 1u << 10;

}  // namespace
}  // namespace rerezez::host

extern "C" void RerezezTrampoline(void* frame);  // a TrampolineFrame

// The trampoline keeps our own esp in a slot of its own so that it finds its frame again even
// when the callee returns with esp moved. After the call it records the registers, the flags and
// the x87 environment, then marks every x87 register empty (through the environment, with no MMX
// instruction, which a processor without MMX lacks) and restores our control word.
__asm__(REREZEZ_ASM_SLOTS R"(
  .balign 4
trampolineSavedEsp: .zero 4
trampolineExpectedEsp: .zero 4
trampolineActualEsp: .zero 4
trampolineOwnControl: .zero 4

  .text
  .globl )" REREZEZ_ASM_NAME(RerezezTrampoline) R"(
)" REREZEZ_ASM_NAME(RerezezTrampoline) R"(:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  movl %esp, )" REREZEZ_ASM_SLOT(trampolineSavedEsp) R"(
  fnstcw )" REREZEZ_ASM_SLOT(trampolineOwnControl) R"(

  movl 8(%eax), %ecx
  leal 16(,%ecx,4), %edx
  subl %edx, %esp
  andl $-16, %esp
  addl 12(%eax), %esp

  movl 4(%eax), %esi
  xorl %edx, %edx
1:
  cmpl %ecx, %edx
  jae 2f
  movl (%esi,%edx,4), %edi
  movl %edi, (%esp,%edx,4)
  incl %edx
  jmp 1b
2:
  movl %esp, %edx
  cmpl $0, 16(%eax)
  je 3f
  leal (%edx,%ecx,4), %edx
3:
  movl %edx, )" REREZEZ_ASM_SLOT(trampolineExpectedEsp) R"(
  fldcw 24(%eax)
  cmpl $0, 20(%eax)
  je 4f
  pxor %mm0, %mm0
4:
  movl 0(%eax), %ecx
  movl 28(%eax), %ebx
  movl 32(%eax), %esi
  movl 36(%eax), %edi
  movl 40(%eax), %ebp
  cld
  call *%ecx

  movl %esp, )" REREZEZ_ASM_SLOT(trampolineActualEsp) R"(
  movl )" REREZEZ_ASM_SLOT(trampolineSavedEsp) R"(, %esp
  movl 20(%esp), %ecx
  movl %eax, 44(%ecx)
  movl %ebx, 48(%ecx)
  movl %esi, 52(%ecx)
  movl %edi, 56(%ecx)
  movl %ebp, 60(%ecx)
  pushfl
  popl 76(%ecx)
  movl )" REREZEZ_ASM_SLOT(trampolineActualEsp) R"(, %eax
  subl )" REREZEZ_ASM_SLOT(trampolineExpectedEsp) R"(, %eax
  movl %eax, 64(%ecx)
  subl $28, %esp
  fnstenv (%esp)
  movzwl (%esp), %eax
  movl %eax, 72(%ecx)
  movzwl 8(%esp), %eax
  movl %eax, 68(%ecx)
  movw $0xFFFF, 8(%esp)
  fldenv (%esp)
  fldcw )" REREZEZ_ASM_SLOT(trampolineOwnControl) R"(
  addl $28, %esp
  cld

  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

namespace rerezez::host {

CallReport GuardedCall(uint32_t function, std::span<const uint32_t> args,
                       const CallConditions& conditions) {
  TrampolineFrame frame = {};
  frame.function = function;
  frame.args = args.data();
  frame.argCount = static_cast<uint32_t>(args.size());
  frame.stackOffset = conditions.stackOffset & 12;
  frame.calleePops = conditions.calleePops;
  frame.dirtyX87 = conditions.dirtyX87;
  frame.controlWord = kCalleeControlWord;
  for (int i = 0; i < 4; ++i) frame.sentinels[i] = kSentinels[i];
  RerezezTrampoline(&frame);

  CallReport report;
  report.result = frame.result;
  report.tagWord = static_cast<uint16_t>(frame.tagWord);
  char text[96];
  auto add = [&report, &text] {
    if (!report.fault.empty()) report.fault += "; ";
    report.fault += text;
  };
  for (int i = 0; i < 4; ++i) {
    if (frame.after[i] == kSentinels[i]) continue;
    std::snprintf(text, sizeof text, "%s changed from 0x%08X to 0x%08X", kRegisterNames[i],
                  static_cast<unsigned>(kSentinels[i]), static_cast<unsigned>(frame.after[i]));
    add();
  }
  if (frame.espError != 0) {
    std::snprintf(text, sizeof text, "esp off by %d bytes after the return",
                  static_cast<int>(frame.espError));
    add();
  }
  if (frame.eflags & kDirectionFlag) {
    std::snprintf(text, sizeof text, "direction flag left set");
    add();
  }
  if (report.tagWord != 0xFFFF) {
    std::snprintf(text, sizeof text, "x87 registers left in use (tag word 0x%04X)",
                  static_cast<unsigned>(report.tagWord));
    add();
  }
  if ((frame.controlAfter & 0xFFFF) != kCalleeControlWord) {
    std::snprintf(text, sizeof text, "x87 control word changed to 0x%04X",
                  static_cast<unsigned>(frame.controlAfter & 0xFFFF));
    add();
  }
  return report;
}

}  // namespace rerezez::host
