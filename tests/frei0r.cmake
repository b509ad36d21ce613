# Tests of the frei0r effect: its functions loaded in-process, and the effect inside the real
# hosts (ffmpeg's frei0r filter, melt) against the tool.
find_package(Threads REQUIRED)
add_executable(frei0r_tests frei0r_test.cpp)
target_include_directories(frei0r_tests PRIVATE ${FREI0R_INCLUDE_DIR} ${CMAKE_SOURCE_DIR})
target_link_libraries(frei0r_tests PRIVATE rerezez_controls rerezez_samples GTest::gtest_main
                      ${CMAKE_DL_LIBS} Threads::Threads)
target_compile_definitions(frei0r_tests PRIVATE REREZEZ_FREI0R="$<TARGET_FILE:rerezez_frei0r>")
add_dependencies(frei0r_tests rerezez_frei0r)
add_test(NAME frei0r_tests COMMAND frei0r_tests)
# With its rows lowered by REREZEZ_CPU, and with a value it cannot follow, which it ignores.
foreach(rows plain avx3)
  add_test(NAME frei0r_tests_rows_${rows} COMMAND frei0r_tests)
  set_tests_properties(frei0r_tests_rows_${rows} PROPERTIES ENVIRONMENT REREZEZ_CPU=${rows})
endforeach()

# What runs this machine's (x86-64) programs.
if(NOT CMAKE_CROSSCOMPILING)
  # The editors' descriptions against the loaded effect's parameters and its own mapping of
  # values (the descriptions are the same for every build).
  add_executable(frei0r_parameters frei0r_parameters.cpp)
  target_include_directories(frei0r_parameters PRIVATE ${FREI0R_INCLUDE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(frei0r_parameters PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(frei0r_parameters rerezez_frei0r)
  add_test(NAME editor_descriptions
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/editor_descriptions.py
                   --kdenlive ${PROJECT_SOURCE_DIR}/frei0r/editors/kdenlive/frei0r_rerezez.xml
                   --shotcut ${PROJECT_SOURCE_DIR}/frei0r/editors/shotcut/rerezez
                   --service frei0r.rerezez --
                   $<TARGET_FILE:frei0r_parameters> $<TARGET_FILE:rerezez_frei0r>)

  # The hosts are this machine's programs.
  add_test(NAME frei0r_hosts
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/frei0r_hosts.sh $<TARGET_FILE:rerezez_frei0r>
                   $<TARGET_FILE:rerezez> ${PROJECT_VERSION})
  set_tests_properties(frei0r_hosts PROPERTIES LABELS slow)

  # The effect's tests again, built with ThreadSanitizer in build/tsan (half a minute once
  # built): a memory order in its concurrent update too weak for the hand-over of its buffers.
  add_test(NAME frei0r_tsan COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/frei0r_tsan.sh
                                    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/build/tsan)
  set_tests_properties(frei0r_tsan PROPERTIES TIMEOUT 900 LABELS slow)

  # The Linux effect's frames for the 64-bit Windows effect to be compared with (win64.cmake).
  add_executable(frei0r_frames frei0r_frames.cpp)
  target_include_directories(frei0r_frames PRIVATE ${FREI0R_INCLUDE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(frei0r_frames PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(frei0r_frames rerezez_frei0r)

  # The effect in Kdenlive and Shotcut under Xvfb, with their descriptions, and in melt's slice
  # threads and interlaced clips (skipped where the editors are not installed).
  add_test(NAME editors
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/editors.sh $<TARGET_FILE:rerezez_frei0r>
                   $<TARGET_FILE:rerezez> ${PROJECT_SOURCE_DIR})
  # Kdenlive and Shotcut also read the folders the package test installs into: one at a time.
  set_tests_properties(editors PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                                          RESOURCE_LOCK installed_package LABELS slow)
endif()
