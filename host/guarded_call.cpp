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
  uint32_t sentinels[4];  // 24: ebx, esi, edi, ebp before the call
  uint32_t result;        // 40
  uint32_t after[4];      // 44: ebx, esi, edi, ebp after the call
  int32_t espError;       // 60: esp after the call minus the esp the convention leaves
  uint32_t tagWord;       // 64
  uint32_t eflags;        // 68
};
static_assert(offsetof(TrampolineFrame, sentinels) == 24);
static_assert(offsetof(TrampolineFrame, result) == 40);
static_assert(offsetof(TrampolineFrame, espError) == 60);
static_assert(offsetof(TrampolineFrame, eflags) == 68);

// Values no sane callee would leave in a callee-saved register by chance.
constexpr uint32_t kSentinels[4] = {0xB0B1B2B3, 0x51525354, 0xD1D2D3D4, 0xE5E6E7E8};
constexpr const char* kRegisterNames[4] = {"ebx", "esi", "edi", "ebp"};
constexpr uint32_t kDirectionFlag = 1u << 10;

}  // namespace
}  // namespace rerezez::host

extern "C" void RerezezTrampoline(void* frame);  // a TrampolineFrame

// The trampoline keeps our own esp in thread-local storage so that it finds its frame again even
// when the callee returns with esp moved. After the call it records the registers, the flags and
// the x87 tag word (fnstenv), then empties the x87 stack (emms) for our own floating-point code.
__asm__(R"(
  .section .tbss,"awT",@nobits
  .balign 4
trampolineSavedEsp: .zero 4
trampolineExpectedEsp: .zero 4
trampolineActualEsp: .zero 4

  .text
  .globl RerezezTrampoline
  .type RerezezTrampoline, @function
RerezezTrampoline:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  movl %esp, %gs:trampolineSavedEsp@ntpoff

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
  movl %edx, %gs:trampolineExpectedEsp@ntpoff
  cmpl $0, 20(%eax)
  je 4f
  pxor %mm0, %mm0
4:
  movl 0(%eax), %ecx
  movl 24(%eax), %ebx
  movl 28(%eax), %esi
  movl 32(%eax), %edi
  movl 36(%eax), %ebp
  cld
  call *%ecx

  movl %esp, %gs:trampolineActualEsp@ntpoff
  movl %gs:trampolineSavedEsp@ntpoff, %esp
  movl 20(%esp), %ecx
  movl %eax, 40(%ecx)
  movl %ebx, 44(%ecx)
  movl %esi, 48(%ecx)
  movl %edi, 52(%ecx)
  movl %ebp, 56(%ecx)
  pushfl
  popl 68(%ecx)
  movl %gs:trampolineActualEsp@ntpoff, %eax
  subl %gs:trampolineExpectedEsp@ntpoff, %eax
  movl %eax, 60(%ecx)
  subl $28, %esp
  fnstenv (%esp)
  movzwl 8(%esp), %eax
  movl %eax, 64(%ecx)
  fldenv (%esp)
  emms
  addl $28, %esp
  cld

  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size RerezezTrampoline, .-RerezezTrampoline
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
                  kSentinels[i], frame.after[i]);
    add();
  }
  if (frame.espError != 0) {
    std::snprintf(text, sizeof text, "esp off by %d bytes after the return", frame.espError);
    add();
  }
  if (frame.eflags & kDirectionFlag) {
    std::snprintf(text, sizeof text, "direction flag left set");
    add();
  }
  if (report.tagWord != 0xFFFF) {
    std::snprintf(text, sizeof text, "x87 registers left in use (tag word 0x%04X)", report.tagWord);
    add();
  }
  return report;
}

}  // namespace rerezez::host
