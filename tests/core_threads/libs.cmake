set(ZEL_TEST_LIBS zel_core)
if(TARGET zel_sim)
  list(APPEND ZEL_TEST_LIBS zel_sim)
endif()
