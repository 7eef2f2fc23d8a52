set(ZEL_TEST_LIBS zel_devices)
if(TARGET zel_sim)
  list(APPEND ZEL_TEST_LIBS zel_sim)
endif()
# Its test files keep file-local helpers of the same names.
set(ZEL_TEST_NO_UNITY ON)
