# Tests of the MLT filter: loaded in-process by MLT from this build's module folder (under
# qemu-aarch64 for arm64, with the unpacked arm64 libmlt-7.so.7), and in melt against the tool.
add_executable(mlt_tests mlt_test.cpp)
target_include_directories(mlt_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(mlt_tests PRIVATE rerezez_controls rerezez_samples rerezez_mlt_framework
                      GTest::gtest_main)
target_compile_definitions(mlt_tests PRIVATE REREZEZ_MLT_MODULES="$<TARGET_FILE_DIR:rerezez_mlt>")
add_dependencies(mlt_tests rerezez_mlt)
add_test(NAME mlt_tests COMMAND mlt_tests)
set(mlt_environment MLT_DATA=${PROJECT_BINARY_DIR}/mlt/data)
if(CMAKE_CROSSCOMPILING)
  list(APPEND mlt_environment QEMU_SET_ENV=LD_LIBRARY_PATH=${REREZEZ_MLT_LIBRARY_DIR})
endif()
set_tests_properties(mlt_tests PROPERTIES ENVIRONMENT "${mlt_environment}")

# melt itself, on clips marked interlaced and progressive, against the tool (x86-64 only: melt is
# this machine's).
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME mlt_filter
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mlt_filter.sh $<TARGET_FILE:rerezez_mlt>
                   ${PROJECT_BINARY_DIR}/mlt/data $<TARGET_FILE:rerezez>)
  set_tests_properties(mlt_filter PROPERTIES LABELS slow TIMEOUT 600)
endif()
