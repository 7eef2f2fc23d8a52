set(ZEL_TEST_LIBS zel_platform_audio zel_conflib_alsa)
# The two libraries the loader is tried on, and one that lacks an entry point.
add_library(zel_test_partial_conflib MODULE ${CMAKE_CURRENT_LIST_DIR}/partial_conflib.c)
set_target_properties(zel_test_partial_conflib PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/testdata)
set(ZEL_TEST_DEPENDS osConfLib zelmora-fakeaudio zel_test_partial_conflib)
