# The MLT filter in Kdenlive and Shotcut under Xvfb, with its descriptions in mlt/editors/: the
# descriptions against the filter's metadata, a Kdenlive and a Shotcut project rendered by melt
# against the tool, and both editors' effect search. Without the module (no MLT development
# files), only the descriptions are checked and the test is reported skipped; without the
# editors it is skipped.
add_test(NAME editors_mlt
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/editors_mlt.sh
                 "$<$<TARGET_EXISTS:rerezez_mlt>:$<TARGET_FILE:rerezez_mlt>>"
                 $<TARGET_FILE:rerezez> ${PROJECT_SOURCE_DIR})
# Kdenlive and Shotcut also read the folders the package test installs into: one at a time.
set_tests_properties(editors_mlt PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
                                            RESOURCE_LOCK installed_package LABELS slow)
