# Tests of the host stand-in and of the shipped DLL through it, as i386 code. They load
# ${REREZEZ_DLL}; when it is missing they fail and say to build the win32 preset.
set(HOST_TEST_DLL_DEFAULT REREZEZ_DLL_DEFAULT="${REREZEZ_DLL}")

add_executable(dll_tests dll_test.cpp support.cpp)
add_executable(pe_loader_tests pe_loader_test.cpp breaches.cpp)
add_executable(host_cli_tests host_cli_test.cpp support.cpp)
foreach(test dll_tests pe_loader_tests host_cli_tests)
  target_link_libraries(${test} PRIVATE rerezez_host rerezez_kernels GTest::gtest_main)
  target_compile_definitions(${test} PRIVATE ${HOST_TEST_DLL_DEFAULT})
endforeach()

# The DLL's kernels choose their instruction set from the processor: MMX only, SSE2, AVX2, and
# natively, where the machine runs 32-bit programs, whatever it has (AVX-512, which qemu lacks).
foreach(cpu pentium2 Conroe Haswell-noTSX)
  add_test(NAME dll_tests_${cpu} COMMAND qemu-i386 -cpu ${cpu} $<TARGET_FILE:dll_tests>)
endforeach()
if(REREZEZ_NATIVE_I386)
  add_test(NAME dll_tests_native COMMAND $<TARGET_FILE:dll_tests>)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/tested_is_shipped.cmake)

# The others need no particular processor: natively where the machine runs 32-bit programs.
if(REREZEZ_NATIVE_I386)
  set(RUN_I386 "")
else()
  set(RUN_I386 qemu-i386)
endif()
add_test(NAME pe_loader_tests COMMAND ${RUN_I386} $<TARGET_FILE:pe_loader_tests>)
add_test(NAME host_cli_tests COMMAND ${RUN_I386} $<TARGET_FILE:host_cli_tests>)

# The program itself, for its exit status: a listing, the demo, and a file that is no DLL.
add_test(NAME host_describe
         COMMAND ${RUN_I386} $<TARGET_FILE:rerezez-host> describe ${REREZEZ_DLL})
add_test(NAME host_demo COMMAND ${RUN_I386} $<TARGET_FILE:rerezez-host> demo ${REREZEZ_DLL}
                                ${CMAKE_CURRENT_BINARY_DIR}/host_demo)
add_test(NAME host_describe_not_a_dll
         COMMAND sh -c "${RUN_I386} \"$0\" describe /dev/null; test $? -eq 1"
                 $<TARGET_FILE:rerezez-host>)
