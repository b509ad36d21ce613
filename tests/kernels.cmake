# Kernel and plug-in tests. Natively they run as they are; as i386 code they run once per
# emulated processor model, so that every instruction-set path qemu has is taken: pentium2 (MMX
# only), pentium3 (SSE without SSE2), Conroe (SSE2) and Haswell (AVX2).
add_executable(kernel_tests support.cpp kernel_contract_test.cpp kernel_numbers_test.cpp
                            kernel_paths_test.cpp plugin_test.cpp)
# The reading of recorded x86 processors' answers.
if(REREZEZ_FAMILY STREQUAL "x86")
  target_sources(kernel_tests PRIVATE cpu_test.cpp)
endif()
# The recorded processors: every file in the folder is a case.
target_compile_definitions(kernel_tests PRIVATE
                           REREZEZ_CPUID_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/cpuid")
target_link_libraries(kernel_tests PRIVATE rerezez_plugin GTest::gtest_main)

if(REREZEZ_I386)
  foreach(cpu pentium2 pentium3 Conroe Haswell-noTSX)
    add_test(NAME kernel_tests_${cpu} COMMAND qemu-i386 -cpu ${cpu} $<TARGET_FILE:kernel_tests>)
  endforeach()
  # qemu has no AVX-512: where the machine runs 32-bit programs, also on this processor, which
  # takes its own widest path.
  if(REREZEZ_NATIVE_I386)
    add_test(NAME kernel_tests_native COMMAND $<TARGET_FILE:kernel_tests>)
  endif()
else()
  # Other processors' builds run under their emulator (CMAKE_CROSSCOMPILING_EMULATOR).
  add_test(NAME kernel_tests COMMAND kernel_tests)
  # With the rows lowered by REREZEZ_CPU: the kernels run what it allows, with the same numbers.
  set(capped_rows plain)
  if(REREZEZ_FAMILY STREQUAL "x86")
    list(APPEND capped_rows sse2)
  endif()
  foreach(rows ${capped_rows})
    add_test(NAME kernel_tests_rows_${rows}
             COMMAND kernel_tests --gtest_filter=RowsCap.*:WorkedNumbers.*)
    set_tests_properties(kernel_tests_rows_${rows} PROPERTIES ENVIRONMENT REREZEZ_CPU=${rows})
  endforeach()
endif()
