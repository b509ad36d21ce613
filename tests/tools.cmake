# Tests of the rerezez command-line tool.
find_package(PNG REQUIRED)

add_executable(tool_tests
  tools_cli_test.cpp
  tools_options_test.cpp
  samples_test.cpp
  tools_png_test.cpp
  tools_progress_test.cpp
  tools_version_test.cpp
  tools_y4m_test.cpp
  host_png_test.cpp
  ${PROJECT_SOURCE_DIR}/host/png.cpp)
target_link_libraries(tool_tests PRIVATE rerezez_tool GTest::gtest_main)
# Under an emulator the tests start the tool through a script that runs it there (the emulated
# test's exec of the script is the machine's own).
set(tool_command $<TARGET_FILE:rerezez>)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(tool_command ${CMAKE_CURRENT_BINARY_DIR}/rerezez-emulated)
  file(GENERATE OUTPUT ${tool_command}
       CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:rerezez> \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
endif()
target_compile_definitions(tool_tests PRIVATE REREZEZ_TOOL="${tool_command}"
                           TOOL_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/tools")
add_dependencies(tool_tests rerezez)
add_test(NAME tool_tests COMMAND tool_tests)

# Another processor family's tool against the x86-64 tool of the native preset.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(REREZEZ_X86_64_TOOL ${CMAKE_SOURCE_DIR}/build/native/tools/rerezez
      CACHE FILEPATH "The x86-64 rerezez that this build's tool is compared with")
  add_test(NAME tool_against_x86_64
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cross_family.sh ${tool_command}
                   ${REREZEZ_X86_64_TOOL} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/tools)
  set_tests_properties(tool_against_x86_64 PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Natively only: the sanitizers' runtime does not run under an emulator.
if(NOT CMAKE_CROSSCOMPILING)
  # The readers once more, built with AddressSanitizer and UndefinedBehaviorSanitizer, on the
  # conversions as they ship with the same sanitizers added: every malformed input of the tests
  # above runs under them.
  add_executable(tool_reader_sanitized_tests
    samples_test.cpp
    tools_png_test.cpp
    tools_y4m_test.cpp
    ${PROJECT_SOURCE_DIR}/tools/png_io.cpp
    ${PROJECT_SOURCE_DIR}/tools/y4m.cpp)
  target_link_libraries(tool_reader_sanitized_tests PRIVATE rerezez_controls rerezez_samples_sanitized
                        PNG::PNG GTest::gtest_main)
  target_compile_options(tool_reader_sanitized_tests PRIVATE ${REREZEZ_SANITIZERS} -g)
  target_link_options(tool_reader_sanitized_tests PRIVATE ${REREZEZ_SANITIZERS})
  add_test(NAME tool_reader_sanitized_tests COMMAND tool_reader_sanitized_tests)
endif()
