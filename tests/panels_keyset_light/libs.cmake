# The headless window of the control tests.
if(NOT TARGET zel_test_headless)
  add_library(zel_test_headless STATIC ${CMAKE_CURRENT_LIST_DIR}/../controls/Headless.cpp)
  target_link_libraries(zel_test_headless PUBLIC zel_dui)
endif()
set(ZEL_TEST_LIBS zel_panels zel_test_headless)
# Its files share file-local names.
set(ZEL_TEST_NO_UNITY ON)
