# The frei0r effect for the editors' 64-bit Windows builds, as the win64 preset builds it: its
# headers, and its frames under Wine's Windows loader, byte for byte against the Linux effect's on
# the same input (frei0r_frames.cpp, built for both), on every row set REREZEZ_CPU allows (the
# effect reads it on Windows too; a set the processor lacks gives the widest it has). wine64 runs
# 64-bit Windows programs on every x86-64 machine, also where 32-bit programs do not run.
set(REREZEZ_WIN64_DIR ${PROJECT_SOURCE_DIR}/build/win64
    CACHE PATH "The win64 preset's build folder: rerezez.dll and the program that drives it")
set(win64_dll ${REREZEZ_WIN64_DIR}/rerezez.dll)
# Debian keeps the 64-bit loader beside its wineserver, off the PATH.
find_program(REREZEZ_WINE64 wine64 PATHS /usr/lib/wine)
get_filename_component(wine64_dir "${REREZEZ_WINE64}" DIRECTORY)

add_test(NAME win64_dll_headers COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/dll_headers.py
                                        --frei0r-win64 ${win64_dll})

# The Linux effect's records, written once for the runs below.
set(linux_frames ${CMAKE_CURRENT_BINARY_DIR}/frei0r_frames.bin)
add_test(NAME frei0r_frames_linux
         COMMAND frei0r_frames write $<TARGET_FILE:rerezez_frei0r> ${linux_frames})
set_tests_properties(frei0r_frames_linux PROPERTIES FIXTURES_SETUP frei0r_frames)

# A 64-bit Wine prefix of this build folder's own, made by the first run (later runs find it
# ready); mscoree and mshtml off: no prompt to install Wine's .NET and HTML engines.
set(WINE64_ENVIRONMENT WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine64prefix WINEARCH=win64
                       WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine64_prefix COMMAND ${REREZEZ_WINE64} wineboot --init)
set_tests_properties(wine64_prefix PROPERTIES FIXTURES_SETUP wine64
                                              ENVIRONMENT "${WINE64_ENVIRONMENT}")
foreach(rows widest plain sse2 avx2 avx512)
  add_test(NAME win64_frei0r_${rows}
           COMMAND ${REREZEZ_WINE64} ${REREZEZ_WIN64_DIR}/tests/win64/frei0r_frames.exe check
                   ${win64_dll} ${linux_frames})
  set(cap ${rows})
  if(rows STREQUAL widest)
    set(cap "")
  endif()
  set_tests_properties(win64_frei0r_${rows} PROPERTIES
    FIXTURES_REQUIRED "wine64;frei0r_frames" ENVIRONMENT "${WINE64_ENVIRONMENT};REREZEZ_CPU=${cap}")
endforeach()
# Ends this prefix's wineserver, which would otherwise linger after the last test.
add_test(NAME wine64_prefix_stop COMMAND sh -c "'${wine64_dir}/wineserver' -k || true")
set_tests_properties(wine64_prefix_stop PROPERTIES FIXTURES_CLEANUP wine64
                                                   ENVIRONMENT "${WINE64_ENVIRONMENT}")
# They run the win64 build, which scripts/mutants does not rebuild: it leaves them out.
set_tests_properties(frei0r_frames_linux wine64_prefix wine64_prefix_stop PROPERTIES LABELS slow)
foreach(rows widest plain sse2 avx2 avx512)
  set_tests_properties(win64_frei0r_${rows} PROPERTIES LABELS slow)
endforeach()
