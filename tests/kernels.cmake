# Kernel and plug-in tests, with the processor family's own (its folder's tests/). As i386 code
# they run once per emulated processor model the family names, so that every instruction-set path
# qemu has is taken.
add_executable(kernel_tests support.cpp kernel_contract_test.cpp kernel_numbers_test.cpp
                            kernel_paths_test.cpp plugin_test.cpp ${REREZEZ_FAMILY_TEST_SOURCES})
target_compile_definitions(kernel_tests PRIVATE ${REREZEZ_FAMILY_TEST_DEFINITIONS})
target_link_libraries(kernel_tests PRIVATE rerezez_plugin GTest::gtest_main)

if(REREZEZ_I386)
  foreach(cpu ${REREZEZ_FAMILY_EMULATED_MODELS})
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
  foreach(rows plain ${REREZEZ_FAMILY_CAPPED_ROWS})
    add_test(NAME kernel_tests_rows_${rows}
             COMMAND kernel_tests --gtest_filter=RowsCap.*:WorkedNumbers.*)
    set_tests_properties(kernel_tests_rows_${rows} PROPERTIES ENVIRONMENT REREZEZ_CPU=${rows})
  endforeach()
endif()
