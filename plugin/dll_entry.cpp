// What the DLL needs in place of a C runtime: an entry point that does nothing, and the two
// memory routines the compiler may call for block copies and zeroing.
#include <cstddef>
#include <cstdint>

extern "C" {

int32_t __stdcall DllEntry(void* /*module*/, uint32_t /*reason*/, void* /*reserved*/) {
  return 1;
}

void* memcpy(void* to, const void* from, size_t bytes) {
  void* d = to;
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(bytes) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t bytes) {
  void* d = to;
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(value) : "memory");
  return to;
}

}  // extern "C"
