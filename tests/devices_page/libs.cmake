set(ZEL_TEST_LIBS zel_devices)
if(TARGET zel_sim)
  list(APPEND ZEL_TEST_LIBS zel_sim)
endif()
