# x86 (32- and 64-bit): the CPUID reading and the dispatch, the plans tuned on x86 processors, and
# one file of rows per instruction set, compiled with its own flags and reached only after the
# processor was asked.
set(REREZEZ_FAMILY_KERNEL_SOURCES
    kernels/x86/cpu.cpp
    kernels/x86/cpu_reading.cpp
    kernels/x86/dispatch.cpp
    kernels/x86/plan.cpp
    kernels/x86/sse2.cpp
    kernels/x86/avx2.cpp
    kernels/x86/avx512.cpp
    kernels/x86/avx512_vnni.cpp)
# In 32-bit code, whose other files keep to the 386's instructions, these rows may use the P6's
# too (CMOV): every processor with SSE2 has them.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(REREZEZ_X86_ROWS_ARCH -march=i686)
endif()
set_source_files_properties(kernels/x86/sse2.cpp PROPERTIES COMPILE_OPTIONS
  "${REREZEZ_X86_ROWS_ARCH};-msse2")
set_source_files_properties(kernels/x86/avx2.cpp PROPERTIES COMPILE_OPTIONS
  "${REREZEZ_X86_ROWS_ARCH};-mavx2")
set_source_files_properties(kernels/x86/avx512.cpp PROPERTIES COMPILE_OPTIONS
  "${REREZEZ_X86_ROWS_ARCH};-mavx512bw")
set_source_files_properties(kernels/x86/avx512_vnni.cpp PROPERTIES COMPILE_OPTIONS
  "${REREZEZ_X86_ROWS_ARCH};-mavx512bw;-mavx512vnni")
# Where the kernels' reading of the processor comes from: asked on every call in the DLL, which
# keeps no state; once per process in the library.
set(REREZEZ_FAMILY_DLL_SOURCES kernels/x86/reading_per_call.cpp)
set(REREZEZ_FAMILY_LIBRARY_SOURCES kernels/x86/reading_once.cpp)
# What the programs tell people about the processor; not in the DLL.
set(REREZEZ_FAMILY_REPORT_SOURCES kernels/x86/report.cpp)
# The bench's floors: a copy with streaming stores of the widest vectors there are (memory), and
# a loop of the widest multiply-add the rows use (compute).
set(REREZEZ_FAMILY_BENCH_SOURCES ${CMAKE_SOURCE_DIR}/kernels/x86/stream_copy.cpp
                                 ${CMAKE_SOURCE_DIR}/kernels/x86/multiply_add_rate.cpp)
# The sample conversions' wide rows: the plain loops compiled for AVX2.
set(REREZEZ_WIDE_SAMPLES_OPTIONS -mavx2)
# The family's own tests, in the kernel tests: the reading of recorded and built processors'
# answers (every file in tests/cpuid is a case), the x87 state the packed kernels leave, and the
# plans of the processors measured.
set(REREZEZ_FAMILY_TEST_SOURCES ${CMAKE_SOURCE_DIR}/kernels/x86/tests/cpu_test.cpp
                                ${CMAKE_SOURCE_DIR}/kernels/x86/tests/packed_state_test.cpp
                                ${CMAKE_SOURCE_DIR}/kernels/x86/tests/plan_test.cpp)
set(REREZEZ_FAMILY_TEST_DEFINITIONS
    REREZEZ_CPUID_FIXTURES="${CMAKE_SOURCE_DIR}/kernels/x86/tests/cpuid")
# The rows REREZEZ_CPU lowers the kernel tests to, besides the plain ones.
set(REREZEZ_FAMILY_CAPPED_ROWS sse2)
# The processor models the i386 kernel tests run on under qemu-i386, one per instruction-set
# path qemu has: pentium2 (MMX only), pentium3 (SSE without SSE2), Conroe (SSE2) and Haswell
# (AVX2).
set(REREZEZ_FAMILY_EMULATED_MODELS pentium2 pentium3 Conroe Haswell-noTSX)
