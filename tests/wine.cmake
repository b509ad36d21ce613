# The shipped DLL through Wine's Windows loader: the win32 preset's windows_loader_test.exe loads
# ${REREZEZ_DLL} as the editor does. The Wine prefix belongs to this build folder; the fixture
# makes it on the first run (later runs find it ready) and fails, never skips, when Wine cannot.
set(REREZEZ_WINDOWS_TEST ${CMAKE_SOURCE_DIR}/build/win32/tests/windows/windows_loader_test.exe
    CACHE FILEPATH "The Windows test program that loads the DLL under Wine")

# mscoree and mshtml off: no prompt to install Wine's .NET and HTML engines.
set(WINE_ENVIRONMENT WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix WINEARCH=win32
                     WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix COMMAND wineboot --init)
add_test(NAME windows_loader COMMAND wine ${REREZEZ_WINDOWS_TEST} ${REREZEZ_DLL})
# Ends this prefix's wineserver, which would otherwise linger after the last test (when none is
# left, there is nothing to do).
add_test(NAME wine_prefix_stop COMMAND sh -c "wineserver --kill || true")
set_tests_properties(wine_prefix windows_loader wine_prefix_stop
                     PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}")
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows_loader PROPERTIES FIXTURES_REQUIRED wine)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)
