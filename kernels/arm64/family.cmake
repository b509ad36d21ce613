# arm64 (AArch64): Advanced SIMD (NEON) is part of every such processor, so its rows need no flags
# and no question to the processor; the plans are this folder's own.
set(REREZEZ_FAMILY_KERNEL_SOURCES
    kernels/arm64/dispatch.cpp
    kernels/arm64/neon.cpp
    kernels/arm64/plan.cpp)
# The processor is never asked: the DLL and the library read nothing of their own.
set(REREZEZ_FAMILY_DLL_SOURCES)
set(REREZEZ_FAMILY_LIBRARY_SOURCES)
# What the programs tell people about the processor.
set(REREZEZ_FAMILY_REPORT_SOURCES kernels/arm64/report.cpp)
# No benchmarks: the arm64 build runs here only under an emulator, where times mean nothing.
set(REREZEZ_FAMILY_BENCH_SOURCES)
# The sample conversions' wide rows: the base already has NEON, which -O3 vectorises for.
set(REREZEZ_WIDE_SAMPLES_OPTIONS)
# The family's own tests, in the kernel tests: the rows REREZEZ_CPU allows and the plans. NEON
# needs no question to the processor, and the kernel tests take every path this build has.
set(REREZEZ_FAMILY_TEST_SOURCES ${CMAKE_SOURCE_DIR}/kernels/arm64/tests/family_test.cpp)
set(REREZEZ_FAMILY_TEST_DEFINITIONS)
# The rows REREZEZ_CPU lowers the kernel tests to, besides the plain ones.
set(REREZEZ_FAMILY_CAPPED_ROWS neon)
set(REREZEZ_FAMILY_EMULATED_MODELS)
