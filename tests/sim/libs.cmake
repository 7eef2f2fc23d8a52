set(ZEL_TEST_LIBS zel_sim zel_core)
