# Tested is shipped. The shipped DLL through the host stand-in on every plan it can pick, pictures
# of 8 MiB and more included: under qemu-i386 once per processor model the family names (each
# takes other rows, and reports its cache or none), and natively where the machine runs 32-bit
# programs, there also on whole frames.
add_executable(dll_plans_tests dll_plans_test.cpp)
target_link_libraries(dll_plans_tests PRIVATE rerezez_host rerezez_kernels GTest::gtest_main)
target_compile_definitions(dll_plans_tests PRIVATE ${HOST_TEST_DLL_DEFAULT})
foreach(cpu ${REREZEZ_FAMILY_EMULATED_MODELS})
  add_test(NAME dll_plans_tests_${cpu} COMMAND qemu-i386 -cpu ${cpu} $<TARGET_FILE:dll_plans_tests>)
endforeach()
if(REREZEZ_NATIVE_I386)
  add_test(NAME dll_plans_tests_native COMMAND $<TARGET_FILE:dll_plans_tests>)
  set_tests_properties(dll_plans_tests_native PROPERTIES ENVIRONMENT REREZEZ_WHOLE_FRAMES=1)
endif()

# And the rows the 32-bit kernel tests run have the DLL's hot loops: compiled with its options.
# The DLL's link map lies beside it.
get_filename_component(dll_folder ${REREZEZ_DLL} DIRECTORY)
add_test(NAME tested_rows_are_shipped
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tested_is_shipped.py ${REREZEZ_DLL}
                 ${dll_folder}/rerezez.map $<TARGET_OBJECTS:rerezez_kernels>
         COMMAND_EXPAND_LISTS)
