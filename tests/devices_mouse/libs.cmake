set(ZEL_TEST_LIBS zel_devices zel_sim)
