# Tests of the host stand-in and of the shipped DLL through it, as i386 code under qemu-i386.
# They load ${REREZEZ_DLL}; when it is missing they fail and say to build the win32 preset.
set(HOST_TEST_DLL_DEFAULT REREZEZ_DLL_DEFAULT="${REREZEZ_DLL}")

add_executable(dll_tests dll_test.cpp support.cpp)
add_executable(pe_loader_tests pe_loader_test.cpp)
add_executable(host_cli_tests host_cli_test.cpp support.cpp)
foreach(test dll_tests pe_loader_tests host_cli_tests)
  target_link_libraries(${test} PRIVATE rerezez_host rerezez_kernels GTest::gtest_main)
  target_compile_definitions(${test} PRIVATE ${HOST_TEST_DLL_DEFAULT})
endforeach()

# The DLL's kernels choose their instruction set from the processor: MMX only, SSE2, AVX2.
foreach(cpu pentium2 Conroe Haswell-noTSX)
  add_test(NAME dll_tests_${cpu} COMMAND qemu-i386 -cpu ${cpu} $<TARGET_FILE:dll_tests>)
endforeach()
add_test(NAME pe_loader_tests COMMAND qemu-i386 $<TARGET_FILE:pe_loader_tests>)
add_test(NAME host_cli_tests COMMAND qemu-i386 $<TARGET_FILE:host_cli_tests>)

# The program itself, for its exit status: a listing, the demo, and a file that is no DLL.
add_test(NAME host_describe
         COMMAND qemu-i386 $<TARGET_FILE:rerezez-host> describe ${REREZEZ_DLL})
add_test(NAME host_demo COMMAND qemu-i386 $<TARGET_FILE:rerezez-host> demo ${REREZEZ_DLL}
                                ${CMAKE_CURRENT_BINARY_DIR}/host_demo)
add_test(NAME host_describe_not_a_dll
         COMMAND sh -c "qemu-i386 \"$0\" describe /dev/null; test $? -eq 1"
                 $<TARGET_FILE:rerezez-host>)
